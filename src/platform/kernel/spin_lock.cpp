/*
 * Implements the spin lock with a std::mutex, an atomic owner thread id and the IRQL saved at
 * acquisition. It raises IRQL before locking and lowers it only after unlocking. Recursion and
 * release by a thread that does not hold the lock are reported and ignored.
 */
#include "platform/kernel/spin_lock.h"

#include "platform/kernel/verifier.h"

namespace zyn::kf {

nt::Status SpinLock::create(std::unique_ptr<SpinLock>& lock) {
  if (take_injected_failure(FaultPoint::SpinLockCreate)) return nt::kInsufficientResources;
  lock = std::make_unique<SpinLock>();
  return nt::kSuccess;
}

void SpinLock::acquire() {
  require_at_most(Irql::Dispatch, "spin lock acquire");
  acquire_at(Irql::Dispatch);
}

bool SpinLock::try_acquire() {
  require_at_most(Irql::Dispatch, "spin lock acquire");
  // This check runs before raising IRQL, so a lock the caller already holds gives false without
  // changing the level.
  if (held_by_current_thread()) return false;
  const Irql previous = raise_irql(Irql::Dispatch);
  if (!mutex_.try_lock()) {
    // A failed attempt restores the caller's level, leaving nothing changed.
    lower_irql(previous);
    return false;
  }
  owner_.store(std::this_thread::get_id());
  previous_ = previous;
  return true;
}

void SpinLock::acquire_at(Irql level) {
  if (held_by_current_thread()) {
    report_violation(Violation::LockRecursion, "a lock acquired again by the thread that holds it");
    return;
  }
  const Irql previous = raise_irql(level);
  mutex_.lock();
  owner_.store(std::this_thread::get_id());
  previous_ = previous;
}

void SpinLock::release() {
  if (!held_by_current_thread()) {
    report_violation(Violation::LockNotHeld, "a lock released by a thread that does not hold it");
    return;
  }
  // previous_ is read before unlocking because the next holder overwrites it once the mutex is
  // free.
  const Irql previous = previous_;
  owner_.store(std::thread::id{});
  mutex_.unlock();
  lower_irql(previous);
}

bool SpinLock::held_by_current_thread() const { return owner_.load() == std::this_thread::get_id(); }

}  // namespace zyn::kf
