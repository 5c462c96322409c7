#pragma once
// The process on whose behalf a create, a request or a close runs: the
// "calling process" of user mappings and of handle references.
//
// A process owns a handle table of the kernel objects made for it (events) and
// a way to map memfd-backed memory into its address space. In-process tests
// use LocalProcess, which maps into the current process; the kernel host gives
// each client connection a process of its own whose mappings are made by the
// client.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/kernel_event.h"
#include "platform/nt_status.h"

namespace zyn::kf {

enum class CacheType {
  NonCached,
  Cached,
};

// What a user mapping lets the process do with the memory.
enum class UserAccess {
  ReadOnly,   // a write through the mapping faults
  ReadWrite,
};

using UserAddress = std::uintptr_t;
using ObjectHandle = std::uint64_t;

// The handles of one process. Handle values are never 0 and never reused while
// the table lives.
class HandleTable {
 public:
  ObjectHandle insert(EventReference event);
  // Closes a handle; false when it names nothing.
  bool close(ObjectHandle handle);
  // References the event a handle names: kInvalidHandle when it names nothing.
  nt::Status reference_event(ObjectHandle handle, EventReference& event) const;
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  ObjectHandle next_ = 4;
  std::map<ObjectHandle, EventReference> events_;
};

class Process {
 public:
  virtual ~Process() = default;

  virtual std::uint32_t id() const = 0;
  HandleTable& handles() { return handles_; }

  // Maps length bytes of memfd at offset (both page-aligned) into the process,
  // shared, with the given access, at an address the system chooses.
  // kInsufficientResources when the mapping cannot be made.
  virtual nt::Status map_memory(int memfd, std::uint64_t offset, std::size_t length, CacheType cache,
                                UserAccess access, UserAddress& address) = 0;
  // Removes a mapping made by map_memory (address and length as returned/given).
  virtual void unmap_memory(UserAddress address, std::size_t length) = 0;

 private:
  HandleTable handles_;
};

// The current process itself: mappings are second mappings of the memfd here.
class LocalProcess final : public Process {
 public:
  std::uint32_t id() const override;
  nt::Status map_memory(int memfd, std::uint64_t offset, std::size_t length, CacheType cache, UserAccess access,
                        UserAddress& address) override;
  void unmap_memory(UserAddress address, std::size_t length) override;
};

// The process the calling thread acts for (set by the I/O manager around
// create, request dispatch and close); the system process everywhere else.
Process& current_process();

// References the event object a handle of the calling process names.
// kInvalidHandle when the handle names no event of that process.
nt::Status reference_event_by_handle(ObjectHandle handle, EventReference& event);

}  // namespace zyn::kf
