#pragma once
// The interface every handle of the library implements. A handle is the
// address of such an object; its Kind tells the entry points what it is. The
// order of the operations below is the order of the interface's slots, shared
// by all kinds: Destroy, Attach, Reset, Kind, Property, EventGetHandle,
// EventGetLastStatus, EventClearFlag, Open.
#include <cstdint>

#include "common/event_ids.h"
#include "common/result_code.h"
#include "zyn48io.h"

namespace zyn::dll {

class KernelChannel;

using HandleKind = std::uint32_t;
inline constexpr HandleKind kKindDevice = ZYN_KIND_DEVICE;
inline constexpr HandleKind kKindDio = ZYN_KIND_DIO;
inline constexpr HandleKind kKindCounter = ZYN_KIND_COUNTER;

class LibraryObject {
 public:
  // Releases what the object holds; with free_memory the object itself too.
  virtual void Destroy(bool free_memory) = 0;
  // Binds a function object to its device's kernel channel.
  virtual ResultCode Attach(KernelChannel& channel) = 0;
  // Brings the object's part of the board back to its initial state; with a
  // non-zero reload flag the stored settings are written to the board again.
  virtual ResultCode Reset(std::uint32_t reload) = 0;
  // The kind each object is made with; entry points test it with a direct
  // (non-virtual) call, as it never changes.
  virtual HandleKind Kind() const { return kind_; }
  // The property system: see property.h for the access modes and length rule.
  virtual ResultCode Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                              std::uint32_t mode) = 0;
  virtual ResultCode EventGetHandle(EventId id, ZynEventHandle* event) = 0;
  virtual ResultCode EventGetLastStatus(EventId id, std::uint32_t* status, std::uint32_t* extra) = 0;
  virtual ResultCode EventClearFlag(EventId id, std::uint32_t reserved1, std::uint32_t reserved2) = 0;
  // Opens a board (the device object; function objects answer ResultFunctionNotSupported).
  virtual ResultCode Open(std::int32_t device_number, std::uint32_t access_mode) = 0;

 protected:
  explicit LibraryObject(HandleKind kind) : kind_(kind) {}
  ~LibraryObject() = default;
  LibraryObject(const LibraryObject&) = delete;
  LibraryObject& operator=(const LibraryObject&) = delete;

 private:
  const HandleKind kind_;
};

}  // namespace zyn::dll
