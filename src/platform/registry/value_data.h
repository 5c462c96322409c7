#pragma once
// Value types of the system database and the byte forms of their data. Data is
// always kept as bytes plus a type; these helpers build and read the usual forms.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyn::reg {

// Any 32-bit type is stored as given; these are the ones callers give meaning to.
using ValueType = std::uint32_t;
inline constexpr ValueType kText = 1;    // UTF-16LE characters, normally with a terminating zero
inline constexpr ValueType kBytes = 3;   // raw bytes
inline constexpr ValueType kNumber = 4;  // 32-bit number, 4 bytes little-endian

using Bytes = std::vector<std::byte>;

// Text data as the original platform stores it: UTF-16LE with the terminating zero.
Bytes text_data(std::u16string_view text);
// A 32-bit number as 4 little-endian bytes.
Bytes number_data(std::uint32_t number);

// The characters of text data up to its first zero (or its end when it has none);
// nothing when the data has an odd length.
std::optional<std::u16string> text_from_data(std::span<const std::byte> data);
// The number held by exactly 4 bytes of data; nothing for any other length.
std::optional<std::uint32_t> number_from_data(std::span<const std::byte> data);

}  // namespace zyn::reg
