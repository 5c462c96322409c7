#pragma once
// An in-process test bench for drivers: a kernel with a fresh state directory,
// deterministic interrupts and work items, and one call per step of a device's
// life. Everything a callback does happens on the test's thread, in the order
// the test asks for it; only system threads run by themselves.
//
//   TestBench bench;
//   bench.load_driver(&driver_entry, u"Zyn48ios");
//   kf::Device& device = bench.add_device(board);   // add-device
//   bench.start_device(device);                      // prepare hardware, D0 entry
//   auto file = bench.open(device, kf::kGenericRead | kf::kGenericWrite);
//   auto io = bench.send(file, code, input, output_length);
//   bench.service_interrupts();                      // ISR while asserted, then DPCs
//   bench.settle();                                  // work items, threads, DPCs
//   bench.close(file);
//   bench.remove_device(device);                     // leaks reported
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/kernel/access.h"
#include "platform/kernel/bus_device.h"
#include "platform/kernel/driver.h"
#include "platform/kernel/interrupt_controller.h"
#include "platform/kernel/io_manager.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/pnp_manager.h"
#include "platform/kernel/process.h"
#include "platform/kernel/work_queue.h"
#include "platform/nt_status.h"

namespace zyn::kf {

// The outcome of one request sent through the bench.
class SentRequest {
 public:
  bool completed() const;
  // Waits (generous timeout) for the completion; false when it never came.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  nt::Status status() const;
  std::uint64_t information() const;
  std::vector<std::byte> output() const;

 private:
  friend class TestBench;
  struct State {
    mutable std::mutex mutex;
    std::condition_variable done;
    bool completed = false;
    nt::Status status = nt::kPending;
    std::uint64_t information = 0;
    std::vector<std::byte> output;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class TestBench {
 public:
  // A kernel on a fresh temporary state directory (removed at destruction).
  TestBench();
  ~TestBench();
  TestBench(const TestBench&) = delete;
  TestBench& operator=(const TestBench&) = delete;

  Kernel& kernel() { return *kernel_; }
  reg::Database& registry() { return kernel_->registry(); }
  const std::filesystem::path& state_directory() const { return state_directory_; }

  // Loads a driver with the registry path of service `service`
  // ("\REGISTRY\MACHINE\SYSTEM\CurrentControlSet\Services\<service>").
  nt::Status load_driver(DriverEntry entry, std::u16string_view service);
  Driver& driver();

  // Runs add-device; the bench aborts the test when it fails (use try_add_device
  // to see the status).
  Device& add_device(BusDevice& bus);
  nt::Status try_add_device(BusDevice& bus, Device*& device);
  nt::Status try_add_device(BusDevice& bus, DeviceResources resources, Device*& device);

  nt::Status start_device(Device& device);
  void stop_device(Device& device);
  void sleep_device(Device& device);
  nt::Status wake_device(Device& device);
  void surprise_remove(Device& device);
  // Removes the device and settles; its leaks are reported once it is gone.
  void remove_device(Device& device);

  // A new client process (mappings into this process, its own handle table).
  Process& new_process();
  // The process opens default to.
  Process& process() { return *processes_.front(); }

  nt::Status open(Device& device, AccessMask desired_access, FileHandle& file);
  nt::Status open(Process& process, Device& device, AccessMask desired_access, FileHandle& file);
  nt::Status open(Process& process, std::u16string_view path, AccessMask desired_access, FileHandle& file);
  // Opens or aborts the test.
  FileHandle open(Device& device, AccessMask desired_access);
  SentRequest send(const FileHandle& file, std::uint32_t code, std::span<const std::byte> input = {},
                   std::size_t output_length = 0);
  void close(FileHandle& file);

  // Services asserted interrupt lines and runs deferred routines; returns the
  // number of claimed service routine calls.
  std::size_t service_interrupts();
  // Runs queued work items to quiescence; returns how many ran.
  std::size_t run_work_items();
  // Work items, interrupts and deferred routines until none is left, then waits
  // for the system threads to end; false when a thread did not end in time.
  bool settle(std::chrono::milliseconds thread_timeout = std::chrono::seconds(30));

 private:
  std::filesystem::path state_directory_;
  DeterministicInterruptController interrupts_;
  DeterministicWorkQueue work_queue_;
  std::unique_ptr<Kernel> kernel_;
  Driver* driver_ = nullptr;
  std::vector<std::unique_ptr<Process>> processes_;
};

}  // namespace zyn::kf
