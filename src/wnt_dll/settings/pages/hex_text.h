#pragma once
// Hexadecimal numbers as the pages' edit boxes hold them: an optional sign and
// "0x" prefix, then digits up to the first other character; no digits read as 0.
#include <cstdint>
#include <string>

namespace zyn::settings {

// Read as unsigned; values too large for 32 bits (a leading minus included,
// which negates as unsigned arithmetic does) give 0xFFFFFFFF.
std::uint32_t unsigned_hex(const std::string& text);
// Read as signed; values beyond 32 bits are held at the nearest end.
std::int32_t signed_hex(const std::string& text);

// "%02X" and "%X" of a byte.
std::string hex_byte_two_digits(std::uint8_t value);
std::string hex_byte(std::uint8_t value);

}  // namespace zyn::settings
