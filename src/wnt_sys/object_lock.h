#pragma once
// Holds the device's framework lock or an interrupt object's lock for a scope.
namespace zyn::sys {

template <class Object>
class ObjectLock {
 public:
  explicit ObjectLock(Object& object) : object_(object) { object_.acquire_lock(); }
  ~ObjectLock() { object_.release_lock(); }
  ObjectLock(const ObjectLock&) = delete;
  ObjectLock& operator=(const ObjectLock&) = delete;

 private:
  Object& object_;
};

}  // namespace zyn::sys
