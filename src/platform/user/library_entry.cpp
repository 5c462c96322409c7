#include "platform/user/library_entry.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/user/host_connection.h"
#include "platform/user/thread_state.h"

namespace zyn::user {

namespace {

// The attached libraries, in the order they attached.
struct EntryList {
  std::mutex mutex;
  std::vector<const LibraryEntry*> entries;
};

EntryList& entry_list() {
  static EntryList list;
  return list;
}

// The libraries to notify, taken under the lock and called without it, so that
// an entry routine may use the platform (and load or unload libraries).
std::vector<const LibraryEntry*> attached_entries() {
  EntryList& list = entry_list();
  std::lock_guard lock(list.mutex);
  return list.entries;
}

void deliver(AttachReason reason, EntryRoutine entry_routine, ModuleHandle module) { entry_routine(module, reason); }

}  // namespace

ThreadState::~ThreadState() {
  if (announced) announce_thread_end();
  ending = true;
  delete std::exchange(connection, nullptr);
}

ThreadState& this_thread_state() {
  thread_local ThreadState state;
  return state;
}

void announce_thread_end() {
  for (const LibraryEntry* entry : attached_entries()) {
    EntryList& list = entry_list();
    {
      std::lock_guard lock(list.mutex);
      if (std::find(list.entries.begin(), list.entries.end(), entry) == list.entries.end()) continue;
    }
    deliver(AttachReason::ThreadDetach, entry->routine(), entry->module());
  }
}

void note_thread() {
  ThreadState& thread = this_thread_state();
  if (thread.announced) return;
  thread.announced = true;
  for (const LibraryEntry* entry : attached_entries()) {
    deliver(AttachReason::ThreadAttach, entry->routine(), entry->module());
  }
}

LibraryEntry::LibraryEntry(EntryRoutine entry_routine)
    : routine_(entry_routine), module_(module_containing(static_cast<const void*>(this))) {
  // The loading thread hears of the process attach, not of a thread attach.
  this_thread_state().announced = true;
  attached_ = routine_(module_, AttachReason::ProcessAttach);
  if (!attached_) return;
  EntryList& list = entry_list();
  std::lock_guard lock(list.mutex);
  list.entries.push_back(this);
}

LibraryEntry::~LibraryEntry() {
  if (!attached_) return;
  {
    EntryList& list = entry_list();
    std::lock_guard lock(list.mutex);
    std::erase(list.entries, this);
  }
  routine_(module_, AttachReason::ProcessDetach);
}

}  // namespace zyn::user
