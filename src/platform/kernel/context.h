#pragma once
// Typed contexts: the driver-defined structure a framework object carries. The
// framework allocates it with the object in non-paged memory, zeroes it,
// value-initialises it, and destroys it when the object goes away.
#include <cstddef>
#include <new>

namespace zyn::kf {

class ContextType {
 public:
  constexpr ContextType() = default;

  template <class T>
  static constexpr ContextType of() {
    ContextType type;
    type.id_ = &tag<T>;
    type.size_ = sizeof(T);
    type.alignment_ = alignof(T);
    type.construct_ = [](void* storage) { ::new (storage) T(); };
    type.destroy_ = [](void* storage) { static_cast<T*>(storage)->~T(); };
    return type;
  }

  constexpr bool empty() const { return id_ == nullptr; }
  template <class T>
  constexpr bool is() const {
    return id_ == &tag<T>;
  }

 private:
  friend class Context;
  template <class T>
  static constexpr char tag = 0;

  const void* id_ = nullptr;
  std::size_t size_ = 0;
  std::size_t alignment_ = 1;
  void (*construct_)(void*) = nullptr;
  void (*destroy_)(void*) = nullptr;
};

// The context storage of one object (empty when its type is empty).
class Context {
 public:
  explicit Context(const ContextType& type);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The context as T; a different type is a verifier violation (fatal).
  template <class T>
  T& get() {
    check(type_.is<T>());
    return *static_cast<T*>(storage_);
  }

 private:
  void check(bool matches) const;

  ContextType type_;
  void* storage_ = nullptr;
};

}  // namespace zyn::kf
