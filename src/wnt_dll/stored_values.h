#pragma once
// The board's stored settings, read and written through the driver (the
// library never writes the system database itself).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "wnt_dll/request_channel.h"

namespace zyn::dll {

// Reads a stored setting into `buffer`. Callers zero the buffer first and use
// whatever it holds afterwards: a setting never stored reads as zeros, so the
// request's result is deliberately not returned.
void read_stored_value(RequestChannel& channel, std::u16string_view name, std::span<std::byte> buffer);

// Stores a setting (name cut to 63 characters) with a registry value type.
ResultCode write_stored_value(RequestChannel& channel, std::u16string_view name, std::uint32_t type,
                              std::span<const std::byte> data);

// Stores the board's description: at most 128 bytes, every "/" replaced by
// "-", the last character forced to 0, as text.
ResultCode write_device_description(RequestChannel& channel, std::span<const std::byte> text);

}  // namespace zyn::dll
