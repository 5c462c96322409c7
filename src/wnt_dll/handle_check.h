#pragma once
// The handle test every entry point makes first: a null handle, or one of
// another kind than the entry point needs, is refused with ResultBadHandle
// before anything else is touched. A handle must be a live object of this
// library; stale or foreign pointers cannot be detected.
#include "wnt_dll/library_object.h"
#include "zyn48io.h"

namespace zyn::dll {

// The object behind a handle of any kind; null for a null handle.
inline LibraryObject* any_object(ZynHandle handle) { return static_cast<LibraryObject*>(handle); }

// The object behind a handle of `Object`'s kind; null otherwise.
template <class Object>
Object* object_of_kind(ZynHandle handle, HandleKind kind) {
  LibraryObject* object = any_object(handle);
  if (object == nullptr || object->LibraryObject::Kind() != kind) return nullptr;
  return static_cast<Object*>(object);
}

}  // namespace zyn::dll
