#pragma once
// Register accesses at kernel addresses of mapped register windows: each access
// goes to the board as one read or write of 1, 2 or 4 bytes at the window
// offset the address names, so the board applies its side effects. An access
// that does not lie inside one mapped window is reported; such a read returns
// all ones and such a write is dropped.
#include <cstddef>
#include <cstdint>

namespace zyn::kf {

std::uint8_t read_register_u8(const void* base, std::size_t offset);
std::uint16_t read_register_u16(const void* base, std::size_t offset);
std::uint32_t read_register_u32(const void* base, std::size_t offset);

void write_register_u8(void* base, std::size_t offset, std::uint8_t value);
void write_register_u16(void* base, std::size_t offset, std::uint16_t value);
void write_register_u32(void* base, std::size_t offset, std::uint32_t value);

}  // namespace zyn::kf
