// The verifier: levels, completions, locks and leaks.
#include <thread>

#include "bench_fixture.h"

namespace zyn::kf::testing {
namespace {

using VerifierTest = SampleBench;

// The death message names dispatch level: the verifier ends the process here rather than recording
// a violation.
TEST_F(VerifierTest, RegistryCallAtDispatchLevelEndsTheProcess) {
  FileHandle file = bench.open(*device, kGenericRead);
  EXPECT_DEATH(bench.send(file, sample::kRegistryAtDispatch),
               "registry key open called at dispatch level; it needs passive level");
}

TEST_F(VerifierTest, PassiveOnlyCallsAboveDispatchEndTheProcess) {
  // Each statement sits in its own death block, so each must end the process by itself; IrqlRaise
  // holds the raised level only for that block.
  EXPECT_DEATH(
      {
        IrqlRaise raised(Irql::Dispatch);
        static_cast<void>(create_system_thread([] {}));
      },
      "system thread creation called at dispatch level");
  EXPECT_DEATH(
      {
        SpinLock lock;
        IrqlRaise raised(Irql::Device);
        lock.acquire();
      },
      "spin lock acquire called at device level");
}

TEST_F(VerifierTest, SecondCompletionIsReportedAndIgnored) {
  FileHandle file = bench.open(*device, kGenericRead);
  VerifierRecorder recorder;

  SentRequest request = bench.send(file, sample::kCompleteTwice);

  EXPECT_EQ(recorder.count(Violation::DoubleCompletion), 1u);
  // The first completion's status is the one the sender sees; the second call is reported but has
  // no effect.
  EXPECT_EQ(request.status(), nt::kSuccess);
}

TEST_F(VerifierTest, TouchingACompletedRequestIsReported) {
  FileHandle file = bench.open(*device, kGenericRead);
  VerifierRecorder recorder;

  SentRequest request = bench.send(file, sample::kTouchAfterCompletion);

  EXPECT_EQ(recorder.count(Violation::RequestAfterCompletion), 1u);
  // set_information(5) after completion does not reach the sender, whose information stays 0.
  EXPECT_EQ(request.information(), 0u);
}

TEST_F(VerifierTest, ReleasingALockNotHeldIsReported) {
  VerifierRecorder recorder;
  SpinLock lock;

  // The first report is a release with no holder at all; the second, after the join, is a release
  // of a lock another thread acquired.
  lock.release();
  std::thread other([&] { lock.acquire(); });
  other.join();
  lock.release();  // held by the other thread

  EXPECT_EQ(recorder.count(Violation::LockNotHeld), 2u);
  EXPECT_EQ(current_irql(), Irql::Passive);
}

// Each lock raises to its own level and each release restores the level found at acquire, so
// releases must come in reverse order to end at passive.
TEST_F(VerifierTest, LocksRaiseToTheirLevelAndRestoreIt) {
  SpinLock lock;
  lock.acquire();
  EXPECT_EQ(current_irql(), Irql::Dispatch);
  ext().interrupt->acquire_lock();
  EXPECT_EQ(current_irql(), Irql::Device);
  ext().interrupt->release_lock();
  EXPECT_EQ(current_irql(), Irql::Dispatch);
  lock.release();
  EXPECT_EQ(current_irql(), Irql::Passive);
}

TEST_F(VerifierTest, PoolLeftAllocatedIsReportedWhenTheDeviceGoesAway) {
  FileHandle file = bench.open(*device, kGenericRead);
  ASSERT_EQ(bench.send(file, sample::kLeakPool).status(), nt::kSuccess);
  bench.close(file);
  VerifierRecorder recorder;

  bench.remove_device(*device);

  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].violation, Violation::PoolLeak);
  // The report names the allocation's tag. The count dropping to 0 shows that removal also
  // reclaimed the leaked block.
  EXPECT_NE(reports[0].message.find("'LEAK'"), std::string::npos) << reports[0].message;
  EXPECT_EQ(pool_allocation_count(), 0u);
}

TEST_F(VerifierTest, DeviceGoesOnlyAfterItsLastHandleClosed) {
  FileHandle file = bench.open(*device, kGenericRead);
  VerifierRecorder recorder;

  // After surprise removal, the open handle holds the device. Its later close runs file_close's
  // last-close path, which frees the shared block without a report.
  bench.surprise_remove(*device);
  EXPECT_EQ(bench.kernel().pnp().devices().size(), 1u);  // the handle keeps it
  bench.close(file);                                      // close unmaps, then frees the shared block

  EXPECT_TRUE(bench.kernel().pnp().devices().empty());
  EXPECT_TRUE(recorder.reports().empty());
  EXPECT_EQ(pool_allocation_count(), 0u);
}

}  // namespace
}  // namespace zyn::kf::testing
