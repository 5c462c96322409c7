#include "platform/kernel/interrupt_controller.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/kernel/irql.h"
#include "platform/kernel/object_impl.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// The interrupt whose service routine the calling thread (the service thread)
// is running.
thread_local Interrupt* tls_servicing = nullptr;

}  // namespace

bool InterruptController::run_service_routine(Interrupt& interrupt) {
  Interrupt::Impl& impl = interrupt.impl();
  ActingFor acting(nullptr, &impl.device.impl());
  LockGuard guard(impl.lock);
  return impl.config.service_routine ? impl.config.service_routine(interrupt, 0) : false;
}

void InterruptController::run_deferred_routine(Interrupt& interrupt) {
  Interrupt::Impl& impl = interrupt.impl();
  impl.deferred_queued.store(false);
  if (!impl.config.deferred_routine) return;
  Device& device = impl.device;
  ActingFor acting(nullptr, &device.impl());
  if (impl.config.automatic_serialization) {
    LockGuard guard(device.impl().lock);
    impl.config.deferred_routine(interrupt, device);
  } else {
    IrqlRaise raise(Irql::Dispatch);
    impl.config.deferred_routine(interrupt, device);
  }
}

bool InterruptController::run_deferred_routine_if_free(Interrupt& interrupt, const std::function<void()>& taken) {
  Interrupt::Impl& impl = interrupt.impl();
  Device& device = impl.device;
  ActingFor acting(nullptr, &device.impl());
  if (!impl.config.automatic_serialization) {
    taken();
    impl.deferred_queued.store(false);
    if (!impl.config.deferred_routine) return true;
    IrqlRaise raise(Irql::Dispatch);
    impl.config.deferred_routine(interrupt, device);
    return true;
  }
  if (!device.impl().lock.try_acquire()) return false;
  taken();
  impl.deferred_queued.store(false);
  if (impl.config.deferred_routine) impl.config.deferred_routine(interrupt, device);
  device.impl().lock.release();
  return true;
}

bool InterruptController::line_asserted(Interrupt& interrupt) {
  return interrupt.impl().device.impl().bus.interrupt_asserted();
}

// ---- deterministic ----

void DeterministicInterruptController::connect(Interrupt& interrupt) {
  std::lock_guard lock(mutex_);
  connected_.insert(&interrupt);
}

void DeterministicInterruptController::disconnect(Interrupt& interrupt) {
  std::lock_guard lock(mutex_);
  connected_.erase(&interrupt);
  asserted_.erase(&interrupt);
  deferred_.erase(std::remove(deferred_.begin(), deferred_.end(), &interrupt), deferred_.end());
}

void DeterministicInterruptController::line_changed(Interrupt& interrupt, bool asserted) {
  std::lock_guard lock(mutex_);
  if (!connected_.contains(&interrupt)) return;
  if (asserted) {
    asserted_.insert(&interrupt);
  } else {
    asserted_.erase(&interrupt);
  }
}

void DeterministicInterruptController::deferred_routine_queued(Interrupt& interrupt) {
  std::lock_guard lock(mutex_);
  deferred_.push_back(&interrupt);
}

bool DeterministicInterruptController::pending() const {
  std::lock_guard lock(mutex_);
  return !asserted_.empty() || !deferred_.empty();
}

std::size_t DeterministicInterruptController::service() {
  std::size_t claimed = 0;
  for (std::size_t pass = 0; pass < kStormLimit; ++pass) {
    std::vector<Interrupt*> lines;
    {
      std::lock_guard lock(mutex_);
      lines.assign(asserted_.begin(), asserted_.end());
      asserted_.clear();
    }
    for (Interrupt* interrupt : lines) {
      std::size_t services = 0;
      while (line_asserted(*interrupt)) {
        if (!run_service_routine(*interrupt)) {
          report_violation(Violation::InterruptStorm, "an asserted interrupt line that no service routine claims");
          break;
        }
        ++claimed;
        if (++services == kStormLimit) {
          report_violation(Violation::InterruptStorm, "an interrupt line still asserted after many claimed services");
          break;
        }
      }
    }
    while (true) {
      Interrupt* next = nullptr;
      {
        std::lock_guard lock(mutex_);
        if (deferred_.empty()) break;
        next = deferred_.front();
        deferred_.pop_front();
      }
      run_deferred_routine(*next);
    }
    std::lock_guard lock(mutex_);
    if (asserted_.empty() && deferred_.empty()) break;
  }
  return claimed;
}

// ---- threaded ----

ThreadedInterruptController::ThreadedInterruptController(LineDisabledHandler on_line_disabled)
    : on_line_disabled_(std::move(on_line_disabled)),
      service_thread_([this] { service_loop(); }), deferred_thread_([this] { deferred_loop(); }) {}

ThreadedInterruptController::~ThreadedInterruptController() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  service_wake_.notify_all();
  deferred_wake_.notify_all();
  service_thread_.join();
  deferred_thread_.join();
}

void ThreadedInterruptController::connect(Interrupt& interrupt) {
  std::lock_guard lock(mutex_);
  connected_.insert(&interrupt);
  disabled_.erase(&interrupt);
  unclaimed_.erase(&interrupt);
}

void ThreadedInterruptController::disconnect(Interrupt& interrupt) {
  std::unique_lock lock(mutex_);
  connected_.erase(&interrupt);
  asserted_.erase(&interrupt);
  disabled_.erase(&interrupt);
  unclaimed_.erase(&interrupt);
  deferred_.erase(std::remove(deferred_.begin(), deferred_.end(), &interrupt), deferred_.end());
  raised_again_.erase(&interrupt);
  idle_.wait(lock, [&] { return !in_service_.contains(&interrupt) && deferring_ != &interrupt; });
}

void ThreadedInterruptController::line_changed(Interrupt& interrupt, bool asserted) {
  std::unique_lock lock(mutex_);
  if (!connected_.contains(&interrupt) || disabled_.contains(&interrupt)) return;
  if (!asserted) {
    asserted_.erase(&interrupt);
    return;
  }
  if (in_service_.contains(&interrupt)) {
    raised_again_.insert(&interrupt);
    return;
  }
  // A thread at device level holds an interrupt lock: like a processor with
  // interrupts masked, it cannot take the interrupt itself.
  if (current_irql() >= Irql::Device) {
    asserted_.insert(&interrupt);
    lock.unlock();
    service_wake_.notify_one();
    return;
  }
  asserted_.erase(&interrupt);
  in_service_.insert(&interrupt);
  serve(lock, interrupt);
}

bool ThreadedInterruptController::line_disabled(const Device& device) {
  std::lock_guard lock(mutex_);
  return std::any_of(disabled_.begin(), disabled_.end(),
                     [&](Interrupt* interrupt) { return &interrupt->impl().device == &device; });
}

std::string_view ThreadedInterruptController::service_while_asserted(Interrupt& interrupt, std::size_t& unclaimed) {
  tls_servicing = &interrupt;
  std::string_view storm;
  std::size_t services = 0;
  while (line_asserted(interrupt)) {
    if (!run_service_routine(interrupt)) {
      if (++unclaimed == kUnclaimedLimit) {
        storm = "unclaimed interrupts in a row";
        break;
      }
      continue;
    }
    unclaimed = 0;
    if (++services == DeterministicInterruptController::kStormLimit) {
      storm = "still asserted after many claimed services";
      break;
    }
  }
  tls_servicing = nullptr;
  return storm;
}

void ThreadedInterruptController::disable_line(std::unique_lock<std::mutex>& lock, Interrupt& interrupt,
                                               std::string_view reason) {
  if (!connected_.contains(&interrupt)) return;
  disabled_.insert(&interrupt);
  asserted_.erase(&interrupt);
  if (!on_line_disabled_) return;
  lock.unlock();
  on_line_disabled_(interrupt, reason);
  lock.lock();
}

void ThreadedInterruptController::deferred_routine_queued(Interrupt& interrupt) {
  {
    std::lock_guard lock(mutex_);
    if (!connected_.contains(&interrupt)) return;
    deferred_.push_back(&interrupt);
    // Queued by a service routine: the thread that serviced the line runs it
    // itself once the line has dropped, so the deferred thread need not be woken.
    if (tls_servicing == &interrupt) return;
  }
  deferred_wake_.notify_one();
}

void ThreadedInterruptController::service_loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    service_wake_.wait(lock, [&] { return stopping_ || !asserted_.empty(); });
    if (stopping_) return;
    Interrupt* interrupt = *asserted_.begin();
    asserted_.erase(asserted_.begin());
    if (in_service_.contains(interrupt)) {
      raised_again_.insert(interrupt);
      continue;
    }
    in_service_.insert(interrupt);
    serve(lock, *interrupt);
  }
}

void ThreadedInterruptController::serve(std::unique_lock<std::mutex>& lock, Interrupt& interrupt) {
  do {
    raised_again_.erase(&interrupt);
    std::size_t unclaimed = unclaimed_.contains(&interrupt) ? unclaimed_[&interrupt] : 0;
    lock.unlock();
    const std::string_view storm = service_while_asserted(interrupt, unclaimed);
    lock.lock();
    if (connected_.contains(&interrupt)) unclaimed_[&interrupt] = unclaimed;
    if (!storm.empty()) disable_line(lock, interrupt, storm);
    run_deferred_after_service(lock, interrupt);
  } while (raised_again_.contains(&interrupt) && connected_.contains(&interrupt) && !disabled_.contains(&interrupt));
  raised_again_.erase(&interrupt);
  in_service_.erase(&interrupt);
  idle_.notify_all();
}

// The deferred routine that the service routine just queued runs on the
// servicing thread, as it would on the processor that took the interrupt: the
// event it signals reaches a waiting client without a hand-off. Only when no
// other routine is queued before it (they keep their order), when the thread
// is below dispatch level (a dispatch routine that raised the line is still
// running on it) and when the device lock is free right now: the servicing
// thread may be the one that raised the line, and it never waits for a
// dispatch routine. Otherwise the deferred thread runs it. The interrupt stays
// in service meanwhile, so a disconnect waits for it. When the deferred thread
// is running this interrupt's routine right now, the entry is left to that
// thread so the routines of one interrupt never overlap.
void ThreadedInterruptController::run_deferred_after_service(std::unique_lock<std::mutex>& lock,
                                                             Interrupt& interrupt) {
  auto queued = std::find(deferred_.begin(), deferred_.end(), &interrupt);
  if (queued == deferred_.end()) return;
  const bool here = deferring_ != &interrupt && deferred_.size() == 1 && current_irql() < Irql::Dispatch &&
                    run_deferred_routine_if_free(interrupt, [&] {
                      deferred_.erase(queued);
                      lock.unlock();
                    });
  if (here) lock.lock();
  if (!deferred_.empty()) deferred_wake_.notify_one();
}

void ThreadedInterruptController::deferred_loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    deferred_wake_.wait(lock, [&] { return stopping_ || !deferred_.empty(); });
    if (stopping_) return;
    Interrupt* interrupt = deferred_.front();
    deferred_.pop_front();
    deferring_ = interrupt;
    lock.unlock();
    run_deferred_routine(*interrupt);
    lock.lock();
    deferring_ = nullptr;
    idle_.notify_all();
  }
}

}  // namespace zyn::kf
