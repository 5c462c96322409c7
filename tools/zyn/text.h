#pragma once
// Text conversions and number parsing for the command line.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyn::cli {

std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);

// A number in decimal, or hexadecimal with 0x, or binary with 0b, at most
// `limit`. Throws UsageError naming `what` otherwise.
std::uint64_t parse_unsigned(std::string_view text, std::uint64_t limit, std::string_view what);
std::int64_t parse_signed(std::string_view text, std::int64_t low, std::int64_t high, std::string_view what);
double parse_real(std::string_view text, std::string_view what);
// Numbers separated by commas or given as separate words: "1,0" "1 0".
std::vector<std::string> split_list(const std::vector<std::string>& words);

std::string hex_byte(std::uint8_t value);  // "0x5A"
std::string hex_word(std::uint64_t value, int digits);
std::string bits_of(std::uint8_t value);   // "01011010", bit 7 first
std::string hex_bytes(std::span<const std::uint8_t> bytes);  // "5A 00 FF"

}  // namespace zyn::cli
