#include "platform/kernel/system_thread.h"

#include <sys/prctl.h>

#include <thread>

#include "platform/kernel/object_impl.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// The device the caller acts for, if its owner is one.
Device* acting_device() {
  auto* device = dynamic_cast<Device::Impl*>(this_thread_context().owner);
  return device != nullptr ? device->self : nullptr;
}

}  // namespace

nt::Status create_system_thread(std::function<void()> routine) {
  require_passive("system thread creation");
  if (take_injected_failure(FaultPoint::SystemThreadCreate)) return nt::kInsufficientResources;
  Device* device = acting_device();
  DeviceReference hold = device != nullptr ? DeviceReference(*device) : DeviceReference();
  ResourceOwner* owner = this_thread_context().owner;
  auto& state = kernel_state();
  {
    std::lock_guard lock(state.threads_mutex);
    ++state.running_threads;
  }
  std::thread([routine = std::move(routine), hold = std::move(hold), owner, &state]() mutable {
    // A delay of the thread ends when it is due, not up to the 50 us later
    // that the system allows an ordinary thread's sleep to run over: a driver
    // polling its board with short delays sees it when it is ready.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    {
      ActingFor acting(nullptr, owner);
      routine();
    }
    if (current_irql() != Irql::Passive) {
      report_violation(Violation::IrqlMismatch, "a system thread ended above passive level");
    }
    routine = nullptr;
    hold.reset();
    std::lock_guard done(state.threads_mutex);
    --state.running_threads;
    state.threads_done.notify_all();
  }).detach();
  return nt::kSuccess;
}

void delay_execution(std::chrono::microseconds duration) {
  require_passive("delay");
  std::this_thread::sleep_for(duration);
}

void stall_execution(std::chrono::microseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
  }
}

}  // namespace zyn::kf
