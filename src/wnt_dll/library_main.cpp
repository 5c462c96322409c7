// The library's entry: the platform calls it at process and thread attach and
// detach. It owns the thread-local slot of the per-thread I/O blocks and keeps
// the library's module handle.
#include "platform/user/library_entry.h"
#include "wnt_dll/library_module.h"
#include "wnt_dll/thread_io_block.h"

namespace zyn::dll {
namespace {

bool library_main(user::ModuleHandle module, user::AttachReason reason) {
  switch (reason) {
    case user::AttachReason::ProcessAttach:
      if (!allocate_io_slot()) return false;
      set_library_module(module);
      clear_thread_io_block();
      return true;
    case user::AttachReason::ThreadAttach:
      clear_thread_io_block();
      return true;
    case user::AttachReason::ThreadDetach:
      release_thread_io_block();
      return true;
    case user::AttachReason::ProcessDetach:
      release_thread_io_block();
      free_io_slot();
      return true;
  }
  return true;
}

const user::LibraryEntry kEntry{&library_main};

}  // namespace

}  // namespace zyn::dll
