#pragma once
// Desired-access rights and share modes of device opens, with their values.
#include <cstdint>

namespace zyn::user {

using AccessMask = std::uint32_t;

// Read access: reading data and attributes. Read and write access adds writing
// data and attributes; the write-attributes right (0x0100) is what a driver
// tests to grant control of a board.
inline constexpr AccessMask kGenericRead = 0x80000000;
inline constexpr AccessMask kGenericWrite = 0x40000000;

using ShareMode = std::uint32_t;

inline constexpr ShareMode kShareRead = 0x1;
inline constexpr ShareMode kShareWrite = 0x2;

}  // namespace zyn::user
