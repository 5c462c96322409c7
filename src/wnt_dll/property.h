#pragma once
// The property system every handle object answers through its Property
// operation: numeric identifiers, access modes, the length rule for reads and
// the checks of writes, and the table of rows each object kind serves.
//
// Access mode bits: read (1), stored copy (2), notify (4). Mode 1 reads the
// current value, 3 the stored copy; 0 writes to the board, 4 writes to the
// board and then signals every open of the board, 2 writes the stored copy only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/result_code.h"
#include "wnt_dll/request_channel.h"

namespace zyn::dll {

using PropertyId = std::uint32_t;
using AccessMode = std::uint32_t;

inline constexpr AccessMode kModeRead = 1;
inline constexpr AccessMode kModeStored = 2;
inline constexpr AccessMode kModeNotify = 4;

// The arguments of one Property call.
struct PropertyCall {
  PropertyId id = 0;
  std::uint32_t* length = nullptr;  // in: capacity or data length; out: the full length of a read
  void* buffer = nullptr;
  std::uint32_t* attribute = nullptr;  // may be null
  AccessMode mode = 0;

  bool is_read() const { return (mode & kModeRead) != 0; }
  bool uses_stored_copy() const { return (mode & kModeStored) != 0; }
  bool notifies() const { return (mode & kModeNotify) != 0; }
  std::span<const std::byte> data() const {
    return {static_cast<const std::byte*>(buffer), buffer == nullptr ? 0 : *length};
  }
};

// The length rule of reads: the full length is stored into the length; a null
// buffer is a length query (ResultOk); otherwise as many whole elements as fit
// are copied, and ResultBufferTooSmall reports a capacity short of the full length.
ResultCode copy_out(PropertyCall& call, std::span<const std::byte> value, std::size_t element_size);

template <class T>
ResultCode copy_out_value(PropertyCall& call, const T& value) {
  return copy_out(call, bytes_of(value), sizeof value);
}
template <class T>
ResultCode copy_out_elements(PropertyCall& call, std::span<const T> values) {
  return copy_out(call, std::as_bytes(values), sizeof(T));
}
// A UTF-16 text with its terminator, copied in whole characters.
ResultCode copy_out_text(PropertyCall& call, const std::u16string& text);

// What a write to a row is checked against, in this order: a read-only row
// (ResultPropertyReadOnly), control access (ResultNoControlAccess), a row kept
// only as a stored copy written without the stored bit (ResultOk, nothing
// done), a null buffer (ResultInvalidArgument), data shorter than the full
// length (ResultBufferTooSmall).
struct WriteRule {
  bool read_only = false;
  bool stored_only = false;
  std::size_t full_length = 0;
};

// The result that ends a write before it is carried out, or none to go on.
std::optional<ResultCode> check_write(const PropertyCall& call, bool has_control, const WriteRule& rule);

// After a board write: signals the property-changed event of every open of the
// board when the write succeeded and the caller asked for it. Returns the write's result.
ResultCode notify_after_write(RequestChannel& channel, const PropertyCall& call, ResultCode write_result);

// One identifier an object kind serves. `available` (may be null) tells whether
// the board has the feature; without it the identifier is not served at all.
// The attribute is stored before `serve` runs.
template <class Object>
struct PropertyRow {
  PropertyId id;
  std::uint32_t attribute;
  bool (*available)(const Object&);
  ResultCode (*serve)(Object&, PropertyCall&);
};

template <class Object>
ResultCode serve_property(std::span<const PropertyRow<Object>> table, Object& object, PropertyCall& call) {
  for (const PropertyRow<Object>& row : table) {
    if (row.id != call.id) continue;
    if (row.available != nullptr && !row.available(object)) return ResultPropertyNotSupported;
    if (call.attribute != nullptr) *call.attribute = row.attribute;
    if (call.length == nullptr) return ResultInvalidArgument;
    return row.serve(object, call);
  }
  return ResultPropertyNotSupported;
}

}  // namespace zyn::dll
