// The close of a handle against requests sent on the same handle from other
// threads: the driver's close callback runs only once no request on the file
// is in the dispatch routine, and no request enters after the close began.
#include <atomic>
#include <chrono>
#include <thread>

#include "bench_fixture.h"

namespace zyn::kf::testing {
namespace {

template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

using FileRundownTest = SampleBench;

TEST_F(FileRundownTest, CloseWaitsForTheRequestInTheDispatchRoutineAndShutsOutNewOnes) {
  FileHandle file = bench.open(*device, kGenericRead);
  const FileHandle other_thread = file;  // the same handle, as a second client thread holds it
  std::atomic<bool> blocked_done{false};
  std::thread client([&] {
    bench.kernel().io().device_control(other_thread, sample::kBlockUntilFlag, {}, 0,
                                       [&](const IoCompletion&) { blocked_done = true; });
  });
  ASSERT_TRUE(eventually([&] { return ext().in_dispatch.load(); }));

  std::thread closer([&] { bench.close(file); });
  // A code this read-only handle may not send is refused before the driver:
  // access denied while the handle is open, invalid handle once its close began.
  const std::vector<std::byte> write_input = bytes_of(std::uint64_t{0});
  EXPECT_TRUE(eventually(
      [&] { return bench.send(other_thread, sample::kWriteRegister, write_input).status() == nt::kInvalidHandle; }));
  EXPECT_EQ(ext().closes.load(), 0u) << "the close ran while a request was in the dispatch routine";

  ext().flag = true;
  client.join();
  closer.join();
  EXPECT_TRUE(blocked_done);
  EXPECT_EQ(ext().closes.load(), 1u);
  EXPECT_FALSE(ext().close_overlapped_dispatch);
  EXPECT_EQ(bench.send(other_thread, sample::kEcho, bytes_of(std::uint32_t{1}), 4).status(), nt::kInvalidHandle);
}

TEST_F(FileRundownTest, ManyThreadsSendingWhileTheHandleClosesNeverOverlapTheClose) {
  for (int round = 0; round < 20; ++round) {
    FileHandle file = bench.open(*device, kGenericRead);
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
      senders.emplace_back([&, handle = file] {
        while (!stop.load()) {
          const SentRequest echo = bench.send(handle, sample::kEcho, bytes_of(std::uint32_t{7}), 4);
          if (echo.status() == nt::kInvalidHandle) return;
          EXPECT_EQ(echo.status(), nt::kSuccess);
        }
      });
    }
    std::this_thread::yield();
    bench.close(file);
    stop = true;
    for (std::thread& sender : senders) sender.join();
    EXPECT_FALSE(ext().close_overlapped_dispatch) << "round " << round;
  }
  EXPECT_EQ(ext().closes.load(), 20u);
}

}  // namespace
}  // namespace zyn::kf::testing
