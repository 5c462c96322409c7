/*
 * Holds the per-process pieces that drivers reach through the calling process: a mutex-guarded
 * handle table of event references, and memfd mapping. LocalProcess maps straight into this
 * process with mmap. current_process() picks the process set in the thread context, or the system
 * process, and reference_event_by_handle looks the handle up in that process's table.
 */
#include "platform/kernel/process.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/kernel/kernel.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

ObjectHandle HandleTable::insert(EventReference event) {
  std::lock_guard lock(mutex_);
  // Handles start at 4 and step by 4, giving 4, 8, 12 and so on. next_ only grows, so a closed
  // value is not handed out again.
  const ObjectHandle handle = next_;
  next_ += 4;
  events_.emplace(handle, std::move(event));
  return handle;
}

bool HandleTable::close(ObjectHandle handle) {
  std::lock_guard lock(mutex_);
  return events_.erase(handle) != 0;
}

nt::Status HandleTable::reference_event(ObjectHandle handle, EventReference& event) const {
  std::lock_guard lock(mutex_);
  auto found = events_.find(handle);
  if (found == events_.end()) return nt::kInvalidHandle;
  // The reference is copied out only on success; on kInvalidHandle the caller's event is left
  // untouched.
  event = found->second;
  return nt::kSuccess;
}

std::size_t HandleTable::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

void HandleTable::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::uint32_t LocalProcess::id() const { return static_cast<std::uint32_t>(::getpid()); }

nt::Status LocalProcess::map_memory(int memfd, std::uint64_t offset, std::size_t length, CacheType,
                                    UserAccess access, UserAddress& address) {
  // ReadOnly maps with PROT_READ alone, so a write through the mapping faults. The kernel chooses
  // the address.
  const int protection = access == UserAccess::ReadWrite ? PROT_READ | PROT_WRITE : PROT_READ;
  void* mapping = ::mmap(nullptr, length, protection, MAP_SHARED, memfd, static_cast<off_t>(offset));
  if (mapping == MAP_FAILED) return nt::kInsufficientResources;
  address = reinterpret_cast<UserAddress>(mapping);
  return nt::kSuccess;
}

void LocalProcess::unmap_memory(UserAddress address, std::size_t length) {
  ::munmap(reinterpret_cast<void*>(address), length);
}

Process& current_process() {
  Process* process = this_thread_context().process;
  // Outside a create, request or close that has set a process, the system process of the current
  // Kernel is used.
  return process != nullptr ? *process : Kernel::current().system_process();
}

nt::Status reference_event_by_handle(ObjectHandle handle, EventReference& event) {
  require_at_most(Irql::Dispatch, "object reference by handle");
  return current_process().handles().reference_event(handle, event);
}

}  // namespace zyn::kf
