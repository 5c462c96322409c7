#pragma once
// Raw register transfers through the driver: a range is cut into units that
// follow the register address (4 bytes at a multiple of 4, 2 bytes at 2 modulo
// 4, else 1 byte, never more than remain), one request per unit. The first
// failing unit ends the transfer with its result; earlier units stay done.
// When the caller's buffer and the register address are not equally placed
// modulo 4, the data passes through a bounce buffer placed like the address;
// a read then reaches the caller only when every unit succeeded.
#include <cstddef>
#include <cstdint>

#include "wnt_dll/request_channel.h"

namespace zyn::dll {

// The size of the unit at `address` with `remaining` bytes left (remaining > 0).
std::uint32_t transfer_unit(std::uint32_t address, std::uint32_t remaining);

ResultCode read_registers(RequestChannel& channel, std::uint32_t address, std::uint32_t count, std::byte* buffer);
ResultCode write_registers(RequestChannel& channel, std::uint32_t address, std::uint32_t count,
                           const std::byte* data);

}  // namespace zyn::dll
