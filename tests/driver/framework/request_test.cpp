// Requests: synchronous and later completion, the buffered method, the access
// check, work items at passive level, and the queue's stop callback.
#include <thread>

#include "bench_fixture.h"

namespace zyn::kf::testing {
namespace {

using RequestTest = SampleBench;

TEST_F(RequestTest, CompletedAtOnceCopiesBackTheInformationBytes) {
  FileHandle file = bench.open(*device, kGenericRead);
  const std::vector<std::byte> input{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}, std::byte{5}};

  // Offers 8 output bytes for a 5-byte echo; information reports how many bytes came back.
  SentRequest echo = bench.send(file, sample::kEcho, input, 8);

  ASSERT_TRUE(echo.completed());
  EXPECT_EQ(echo.status(), nt::kSuccess);
  EXPECT_EQ(echo.information(), 5u);
  EXPECT_EQ(echo.output(), input);  // 5 bytes back, although 8 were offered
}

TEST_F(RequestTest, BufferShorterThanTheMinimumGivesBufferTooSmall) {
  FileHandle file = bench.open(*device, kGenericRead);
  // Echo needs at least 4 input and 4 output bytes, and each case is short on one side, so every
  // case fails with the same status and no information.
  const struct {
    std::size_t input;
    std::size_t output;
  } cases[] = {{0, 8}, {3, 8}, {4, 3}, {4, 0}};
  for (const auto& c : cases) {
    SentRequest echo = bench.send(file, sample::kEcho, std::vector<std::byte>(c.input), c.output);
    ASSERT_TRUE(echo.completed());
    EXPECT_EQ(echo.status(), 0xC0000023u) << c.input << " in, " << c.output << " out";
    EXPECT_EQ(echo.information(), 0u);
  }
}

TEST_F(RequestTest, AccessBitsOfTheCodeAreCheckedBeforeTheDriverSeesTheRequest) {
  FileHandle read_only = bench.open(*device, kGenericRead);
  FileHandle read_write = bench.open(*device, kGenericRead | kGenericWrite);
  // Read as a little-endian 64-bit value, this puts 0x10 in the low word and 1 in the high word;
  // the allowed request's log shows offset 0x10 written with 1.
  const std::vector<std::byte> input = bytes_of(std::uint64_t{0x0000'0001'0000'0010});

  SentRequest denied = bench.send(read_only, sample::kWriteRegister, input);
  ASSERT_TRUE(denied.completed());
  EXPECT_EQ(denied.status(), nt::kAccessDenied);
  // The empty log shows the request was refused before the driver touched the board.
  EXPECT_TRUE(board.log().empty());

  SentRequest allowed = bench.send(read_write, sample::kWriteRegister, input);
  EXPECT_EQ(allowed.status(), nt::kSuccess);
  EXPECT_EQ(board.log(), (std::vector<Access>{{0, 0x10, 4, true, 1}}));
}

TEST_F(RequestTest, PendingRequestIsCompletedLaterFromASystemThread) {
  FileHandle file = bench.open(*device, kGenericRead);

  SentRequest pending = bench.send(file, sample::kPendUntilRelease);
  EXPECT_FALSE(pending.completed());
  bench.run_work_items();  // the work item starts the thread, which waits for the release
  EXPECT_FALSE(pending.completed());
  // One system thread is alive while the pending request waits.
  EXPECT_EQ(bench.kernel().system_thread_count(), 1u);

  SentRequest release = bench.send(file, sample::kRelease);  // another request is not held back
  EXPECT_EQ(release.status(), nt::kSuccess);
  ASSERT_TRUE(pending.wait());
  EXPECT_EQ(pending.status(), nt::kSuccess);
  // The system thread completes the pending request with information 7.
  EXPECT_EQ(pending.information(), 7u);
  EXPECT_TRUE(bench.settle());
  // Once the bench has settled, no system thread is left.
  EXPECT_EQ(bench.kernel().system_thread_count(), 0u);
}

TEST_F(RequestTest, WorkItemRunsItsRoutineAtPassiveLevel) {
  FileHandle file = bench.open(*device, kGenericRead);

  SentRequest request = bench.send(file, sample::kRunAtPassive, {}, 1);
  EXPECT_FALSE(request.completed());  // dispatch ran at dispatch level and deferred the work

  // Exactly one work item ran, and it completed the request with one output byte holding the level
  // it ran at.
  EXPECT_EQ(bench.run_work_items(), 1u);
  ASSERT_TRUE(request.completed());
  EXPECT_EQ(request.status(), nt::kSuccess);
  EXPECT_EQ(request.output(), std::vector<std::byte>{std::byte{static_cast<std::uint8_t>(Irql::Passive)}});
}

TEST_F(RequestTest, FailedWorkItemCreationIsReturnedToTheDriver) {
  FileHandle file = bench.open(*device, kGenericRead);
  // The next work-item creation fails, so the driver completes the request at once with that
  // status instead of pending it.
  inject_failures(FaultPoint::WorkItemCreate, 1);

  SentRequest request = bench.send(file, sample::kRunAtPassive, {}, 1);

  ASSERT_TRUE(request.completed());
  EXPECT_EQ(request.status(), nt::kInsufficientResources);
  // Cleared so the armed failure can't reach later tests.
  clear_injected_failures();
}

TEST_F(RequestTest, RemovalStopsTheQueueAndTheDriverWithdrawsItsPendingRequest) {
  FileHandle file = bench.open(*device, kGenericRead);
  SentRequest pending = bench.send(file, sample::kPendUntilRelease);
  std::uint32_t stop_actions = 0;

  bench.kernel().pnp().surprise_remove(*device);  // the stop callback completes it with information 4
  // Read right after removal, before the work items below run.
  stop_actions = ext().stop_actions;

  ASSERT_TRUE(pending.completed());
  EXPECT_EQ(pending.information(), 4u);
  // The stop callback was given only the purge action.
  EXPECT_EQ(stop_actions, stop_action::kPurge);
  bench.run_work_items();  // the work item's thread finds the slot empty and completes nothing
  ASSERT_TRUE(bench.settle());
  bench.close(file);
}

TEST_F(RequestTest, StoppedDeviceRefusesRequestsAndOpens) {
  FileHandle file = bench.open(*device, kGenericRead);
  bench.stop_device(*device);

  // After the stop, requests on a handle opened earlier fail with invalid device state, and so do
  // new opens.
  EXPECT_EQ(bench.send(file, sample::kEcho, std::vector<std::byte>(4), 4).status(), nt::kInvalidDeviceState);
  FileHandle second;
  EXPECT_EQ(bench.open(*device, kGenericRead, second), nt::kInvalidDeviceState);
  EXPECT_EQ(ext().window, nullptr);  // release hardware ran

  ASSERT_EQ(bench.start_device(*device), nt::kSuccess);
  // A restart after a stop enters D0 from Off.
  EXPECT_EQ(ext().last_d0_entry_from, PowerState::Off);
  // The handle opened before the stop works again after the restart.
  EXPECT_EQ(bench.send(file, sample::kEcho, std::vector<std::byte>(4), 4).status(), nt::kSuccess);
}

TEST_F(RequestTest, WakeFromSleepEntersD0FromSleeping) {
  bench.sleep_device(*device);
  ASSERT_EQ(bench.wake_device(*device), nt::kSuccess);
  // Waking records Sleeping as the state D0 was entered from, unlike a restart after a stop.
  EXPECT_EQ(ext().last_d0_entry_from, PowerState::Sleeping);
}

}  // namespace
}  // namespace zyn::kf::testing
