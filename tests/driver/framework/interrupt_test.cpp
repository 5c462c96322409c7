// Interrupts: the service routine latches at device level under the interrupt
// lock; the deferred routine runs at dispatch level under the device lock, one
// at a time with the queue's callbacks.
#include <chrono>
#include <filesystem>
#include <thread>

#include <stdlib.h>

#include "bench_fixture.h"
#include "platform/kernel/kernel.h"

namespace zyn::kf::testing {
namespace {

using InterruptTest = SampleBench;

TEST_F(InterruptTest, ServiceRoutineLatchesAndDeferredRoutineTakesTheBits) {
  board.raise(0x00010000);

  EXPECT_EQ(bench.service_interrupts(), 1u);

  EXPECT_EQ(ext().service_irql, Irql::Device);
  EXPECT_EQ(ext().deferred_irql, Irql::Dispatch);
  EXPECT_EQ(ext().deferred_bits, 0x00010000u);
  EXPECT_EQ(ext().deferred_runs, 1u);
  EXPECT_FALSE(board.interrupt_asserted());  // acknowledged by writing the bits back
  EXPECT_EQ(board.log(), (std::vector<Access>{{0, 0, 4, false, 0x00010000}, {0, 0, 4, true, 0x00010000}}));
}

TEST_F(InterruptTest, NothingRunsWhileTheDeviceIsStopped) {
  bench.stop_device(*device);
  board.raise(0x1);

  EXPECT_EQ(bench.service_interrupts(), 0u);
  EXPECT_EQ(ext().deferred_runs, 0u);

  ASSERT_EQ(bench.start_device(*device), nt::kSuccess);  // a line already asserted is seen at connection
  EXPECT_EQ(bench.service_interrupts(), 1u);
  EXPECT_EQ(ext().deferred_bits, 0x1u);
}

// The kernel host's way: service routines and deferred routines on threads of
// their own, work items on worker threads.
class ThreadedKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zyn-framework-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    KernelOptions options;
    options.state_directory = directory;
    options.interrupts = &interrupts;
    options.work_queue = &work_queue;
    kernel = std::make_unique<Kernel>(options);
  }
  void TearDown() override {
    kernel.reset();
    std::filesystem::remove_all(directory);
  }

  FakeBusDevice board;
  ThreadedInterruptController interrupts;
  ThreadedWorkQueue work_queue;
  std::filesystem::path directory;
  std::unique_ptr<Kernel> kernel;
};

template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A board that raises its line has the interrupt taken on its own thread, as a
// processor does: when it returns, the service routine has run and, with the
// device lock free, the deferred routine too.
TEST_F(ThreadedKernel, TheRaisingThreadRunsTheServiceAndDeferredRoutines) {
  Driver* driver = nullptr;
  ASSERT_EQ(kernel->pnp().load_driver(&sample::driver_entry, u"\\REGISTRY\\MACHINE\\SYSTEM\\X", driver),
            nt::kSuccess);
  Device* device = nullptr;
  ASSERT_EQ(kernel->pnp().add_device(*driver, board, device), nt::kSuccess);
  ASSERT_EQ(kernel->pnp().start_device(*device), nt::kSuccess);
  auto& ext = device->context<sample::SampleDevice>();

  board.raise(0x2);
  EXPECT_FALSE(board.interrupt_asserted());
  EXPECT_EQ(ext.service_irql, Irql::Device);
  EXPECT_EQ(ext.deferred_runs, 1u);
  EXPECT_EQ(ext.deferred_bits, 0x2u);
  EXPECT_EQ(ext.deferred_irql, Irql::Dispatch);
  EXPECT_EQ(current_irql(), Irql::Passive);

  kernel->pnp().remove_device(*device);
  kernel->pnp().unload_driver(*driver);
}

// While a dispatch routine holds the device lock, a raising thread still
// returns at once: the service routine takes only the interrupt lock, and the
// deferred routine is left to the deferred thread, which runs it once the
// dispatch routine is done.
TEST_F(ThreadedKernel, ARaisingThreadNeverWaitsForADispatchRoutineHoldingTheDeviceLock) {
  Driver* driver = nullptr;
  ASSERT_EQ(kernel->pnp().load_driver(&sample::driver_entry, u"\\REGISTRY\\MACHINE\\SYSTEM\\X", driver),
            nt::kSuccess);
  Device* device = nullptr;
  ASSERT_EQ(kernel->pnp().add_device(*driver, board, device), nt::kSuccess);
  ASSERT_EQ(kernel->pnp().start_device(*device), nt::kSuccess);
  auto& ext = device->context<sample::SampleDevice>();
  LocalProcess process;
  FileHandle file;
  ASSERT_EQ(kernel->io().create_file(process, *device, kGenericRead, 0, file), nt::kSuccess);

  std::thread client([&] { kernel->io().device_control(file, sample::kBlockUntilFlag, {}, 0, [](const IoCompletion&) {}); });
  ASSERT_TRUE(eventually([&] { return ext.in_dispatch.load(); }));
  std::atomic<bool> raised{false};
  std::thread raiser([&] {
    board.raise(0x4);
    raised = true;
  });
  const bool returned_while_held = eventually([&] { return raised.load(); });
  const bool serviced_while_held = !board.interrupt_asserted();
  ext.flag = true;  // lets the dispatch routine end, also when the raiser is stuck behind it
  raiser.join();
  client.join();
  EXPECT_TRUE(returned_while_held) << "the raising thread waited for the dispatch routine";
  EXPECT_TRUE(serviced_while_held) << "the service routine did not run while the dispatch routine held the lock";
  ASSERT_TRUE(eventually([&] { return ext.deferred_runs == 1; }));
  EXPECT_EQ(ext.deferred_bits, 0x4u);
  EXPECT_FALSE(ext.deferred_overlapped_dispatch);

  kernel->io().close_file(file);
  kernel->pnp().remove_device(*device);
  kernel->pnp().unload_driver(*driver);
}

TEST_F(ThreadedKernel, DeferredRoutineWaitsForTheDispatchRoutineHoldingTheDeviceLock) {
  Driver* driver = nullptr;
  ASSERT_EQ(kernel->pnp().load_driver(&sample::driver_entry, u"\\REGISTRY\\MACHINE\\SYSTEM\\X", driver),
            nt::kSuccess);
  Device* device = nullptr;
  ASSERT_EQ(kernel->pnp().add_device(*driver, board, device), nt::kSuccess);
  ASSERT_EQ(kernel->pnp().start_device(*device), nt::kSuccess);
  auto& ext = device->context<sample::SampleDevice>();
  LocalProcess process;
  FileHandle file;
  ASSERT_EQ(kernel->io().create_file(process, *device, kGenericRead, 0, file), nt::kSuccess);

  std::atomic<bool> done{false};
  std::thread client([&] {
    kernel->io().device_control(file, sample::kBlockUntilFlag, {}, 0, [&](const IoCompletion&) { done = true; });
  });
  ASSERT_TRUE(eventually([&] { return ext.in_dispatch.load(); }));
  board.raise(0x4);
  ASSERT_TRUE(eventually([&] { return !board.interrupt_asserted(); }));  // the service routine ran

  EXPECT_EQ(ext.deferred_runs, 0u);  // held off by the device lock
  ext.flag = true;
  client.join();
  ASSERT_TRUE(eventually([&] { return ext.deferred_runs == 1; }));
  EXPECT_TRUE(done);
  EXPECT_EQ(ext.deferred_bits, 0x4u);
  EXPECT_FALSE(ext.deferred_overlapped_dispatch);

  kernel->io().close_file(file);
  kernel->pnp().remove_device(*device);
  kernel->pnp().unload_driver(*driver);
}

}  // namespace
}  // namespace zyn::kf::testing
