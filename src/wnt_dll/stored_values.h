#pragma once
// The board's stored settings, read and written through the driver (the
// library never writes the system database itself).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/client_writable_values.h"
#include "wnt_dll/request_channel.h"

namespace zyn::dll {

// The row of a stored setting, found when the library is compiled: a name
// that is not a stored setting does not compile.
consteval const StoredValue& stored_value(std::u16string_view name) {
  const std::size_t index = stored_value_index(name);
  if (index == kStoredValues.size()) throw "not a stored setting";
  return kStoredValues[index];
}

// Reads a stored setting whole (the registry copies nothing into a buffer
// shorter than the value) and copies its first bytes into `buffer`. Callers
// fill the buffer first with what a setting never stored reads as (zeros, or
// a default) and use whatever it holds afterwards, so the request's result is
// deliberately not returned.
void read_stored_value(RequestChannel& channel, const StoredValue& value, std::span<std::byte> buffer);

// Stores a setting with its registry type, cut to the value's stored length:
// the driver's loader stops at a value longer than its field, leaving every
// later setting at its default.
ResultCode write_stored_value(RequestChannel& channel, const StoredValue& value, std::span<const std::byte> data);

// Stores the board's description: at most 128 bytes, every "/" replaced by
// "-", the last character forced to 0, as text.
ResultCode write_device_description(RequestChannel& channel, std::span<const std::byte> text);

}  // namespace zyn::dll
