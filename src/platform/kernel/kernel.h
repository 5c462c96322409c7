#pragma once
// The kernel: one per process that plays the OS (the kernel host, or a test
// bench). It owns the I/O manager, the PnP manager, the system process, the
// system database and the places where deferred work runs, and it is what the
// framework's free functions (pool, mappings, registers, registry, threads)
// act on. Exactly one kernel exists at a time.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>

#include "platform/kernel/interrupt_controller.h"
#include "platform/kernel/io_manager.h"
#include "platform/kernel/pnp_manager.h"
#include "platform/kernel/process.h"
#include "platform/kernel/work_queue.h"
#include "platform/registry/database.h"

namespace zyn::kf {

struct KernelOptions {
  // Where the system database lives.
  std::filesystem::path state_directory;
  InterruptController* interrupts = nullptr;
  WorkQueue* work_queue = nullptr;
};

class Kernel {
 public:
  explicit Kernel(const KernelOptions& options);
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // The kernel in existence; a fatal error when there is none.
  static Kernel& current();

  IoManager& io() { return io_; }
  PnpManager& pnp() { return pnp_; }
  Process& system_process() { return system_process_; }
  reg::Database& registry() { return registry_; }
  InterruptController& interrupts() { return *options_.interrupts; }
  WorkQueue& work_queue() { return *options_.work_queue; }

  std::size_t system_thread_count() const;
  // Waits until every system thread has ended; false when the timeout passed first.
  bool wait_for_system_threads(std::chrono::milliseconds timeout);

  class State;  // framework side
  State& state() { return *state_; }

 private:
  KernelOptions options_;
  reg::Database registry_;
  LocalProcess system_process_;
  IoManager io_;
  PnpManager pnp_;
  std::unique_ptr<State> state_;
};

}  // namespace zyn::kf
