#pragma once
// A library's entry routine and the notifications it receives, as a shared
// library of the package expects them:
//   ProcessAttach  when the library is loaded (with the library's module handle);
//                  returning false marks the library as not attached, and it
//                  then receives no further notification;
//   ThreadAttach   the first time another thread uses a platform service (any
//                  function of this folder) while the library is attached;
//   ThreadDetach   when a thread that used a platform service ends;
//   ProcessDetach  when the library is unloaded or the process exits.
//
// A library declares its entry by one object at namespace scope:
//   const zyn::user::LibraryEntry kEntry{&library_main};
#include "platform/user/module.h"

namespace zyn::user {

enum class AttachReason {
  ProcessDetach = 0,
  ProcessAttach = 1,
  ThreadAttach = 2,
  ThreadDetach = 3,
};

using EntryRoutine = bool (*)(ModuleHandle module, AttachReason reason);

class LibraryEntry {
 public:
  // Calls the routine with ProcessAttach on the loading thread.
  explicit LibraryEntry(EntryRoutine entry_routine);
  // Calls the routine with ProcessDetach (when attached).
  ~LibraryEntry();
  LibraryEntry(const LibraryEntry&) = delete;
  LibraryEntry& operator=(const LibraryEntry&) = delete;

  bool attached() const { return attached_; }
  ModuleHandle module() const { return module_; }
  EntryRoutine routine() const { return routine_; }

 private:
  EntryRoutine routine_;
  ModuleHandle module_;
  bool attached_ = false;
};

// Marks the calling thread as a user of the platform, delivering ThreadAttach to
// the attached libraries the first time; every platform service calls it.
void note_thread();

}  // namespace zyn::user
