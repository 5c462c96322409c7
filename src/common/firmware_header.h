#pragma once
// The 64-byte header at the front of a firmware file: the magic 0x5555AAAA
// (bytes AA AA 55 55), the model text the board's model name must contain and
// the firmware version text; the payload that goes into the board's flash
// follows it. All multi-byte values are little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zyn::firmware {

inline constexpr std::uint32_t kMagic = 0x5555AAAA;
inline constexpr std::size_t kHeaderBytes = 64;
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kModelOffset = 4;
inline constexpr std::size_t kModelBytes = 32;
inline constexpr std::size_t kVersionOffset = 36;
inline constexpr std::size_t kVersionBytes = 28;
static_assert(kVersionOffset + kVersionBytes == kHeaderBytes);
static_assert(kModelOffset + kModelBytes == kVersionOffset);

// The payload goes to this flash offset when it is shorter than it, else to 0.
inline constexpr std::uint32_t kHighImageOffset = 0x200000;
inline constexpr std::uint32_t first_flash_offset(std::uint64_t payload_bytes) {
  return payload_bytes < kHighImageOffset ? kHighImageOffset : 0;
}

struct Header {
  std::uint32_t magic = 0;
  std::string model;    // up to its NUL, at most kModelBytes characters
  std::string version;  // up to its NUL, at most kVersionBytes characters
};

inline std::string text_field(std::span<const std::uint8_t> field) {
  std::string text;
  for (const std::uint8_t byte : field) {
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

inline Header parse_header(std::span<const std::uint8_t, kHeaderBytes> bytes) {
  Header header;
  for (std::size_t i = 0; i < 4; ++i) header.magic |= std::uint32_t{bytes[kMagicOffset + i]} << (8 * i);
  header.model = text_field(bytes.subspan(kModelOffset, kModelBytes));
  header.version = text_field(bytes.subspan(kVersionOffset, kVersionBytes));
  return header;
}

// The header for a model and a version text; texts longer than their field
// less its terminator are cut.
inline std::array<std::uint8_t, kHeaderBytes> make_header(const std::string& model, const std::string& version) {
  std::array<std::uint8_t, kHeaderBytes> bytes{};
  for (std::size_t i = 0; i < 4; ++i) bytes[kMagicOffset + i] = static_cast<std::uint8_t>(kMagic >> (8 * i));
  for (std::size_t i = 0; i < model.size() && i + 1 < kModelBytes; ++i)
    bytes[kModelOffset + i] = static_cast<std::uint8_t>(model[i]);
  for (std::size_t i = 0; i < version.size() && i + 1 < kVersionBytes; ++i)
    bytes[kVersionOffset + i] = static_cast<std::uint8_t>(version[i]);
  return bytes;
}

}  // namespace zyn::firmware
