#pragma once
// Spin locks. Acquiring raises the calling thread to dispatch level (a spin lock
// may not be acquired above it); releasing goes back to the level the acquirer
// had. Only the thread that holds a lock may release it.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/kernel/irql.h"
#include "platform/nt_status.h"

namespace zyn::kf {

class SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  // A framework spin lock object; fails with kInsufficientResources when the
  // system has none to give.
  static nt::Status create(std::unique_ptr<SpinLock>& lock);

  void acquire();
  // Acquires the lock only when no thread holds it; false (nothing changed)
  // otherwise, also when the calling thread holds it.
  bool try_acquire();
  void release();
  bool held_by_current_thread() const;

 protected:
  // Used by the interrupt lock, which raises to device level instead.
  void acquire_at(Irql level);

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  Irql previous_ = Irql::Passive;
};

// Holds a spin lock (or the device lock, or the interrupt lock) for a scope.
template <class Lockable>
class LockGuard {
 public:
  explicit LockGuard(Lockable& lock) : lock_(lock) { lock_.acquire(); }
  ~LockGuard() { lock_.release(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lockable& lock_;
};

}  // namespace zyn::kf
