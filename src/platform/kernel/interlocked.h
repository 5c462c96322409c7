#pragma once
// Atomic operations on plain fields, such as the words of a block shared with
// user processes, where the field itself cannot be a std::atomic.
#include <atomic>
#include <cstdint>

namespace zyn::kf {

template <class T>
T interlocked_exchange(T& target, T value) {
  return std::atomic_ref<T>(target).exchange(value, std::memory_order_acq_rel);
}

template <class T>
T interlocked_or(T& target, T bits) {
  return std::atomic_ref<T>(target).fetch_or(bits, std::memory_order_acq_rel);
}

template <class T>
T interlocked_read(T& target) {
  return std::atomic_ref<T>(target).load(std::memory_order_acquire);
}

template <class T>
void interlocked_write(T& target, T value) {
  std::atomic_ref<T>(target).store(value, std::memory_order_release);
}

}  // namespace zyn::kf
