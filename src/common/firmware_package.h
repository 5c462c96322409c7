#pragma once
// The firmware package: the file users make with `zyn firmware pack` and that
// the library's firmware update, the tools and the board all read.
//
//   +0   64-byte firmware header (firmware_header.h): magic, model, version text
//   +64  payload: the firmware image the board's flash receives
//
// The image tells its own length and checksum, so a file cut short or changed
// after it was made is found before anything reaches the board, and the board
// finds an image its flash did not receive whole:
//
//   +0   u32  kImageMagic ("ZFWI")
//   +4   u32  version, most significant byte first (bits 31-24: first component)
//   +8   u32  body length in bytes
//   +12  u32  FNV-1a (32 bits) of the body
//   +16  body
//
// All multi-byte values are little-endian. A file is whole when its header has
// the firmware magic, its payload is exactly one whole image, the image's
// version is the header's version text, and the payload fits in the flash from
// the offset it is written to.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/board_registers.h"
#include "common/firmware_header.h"

namespace zyn::firmware {

inline constexpr std::uint32_t kImageMagic = 0x4957465A;  // "ZFWI" in memory
inline constexpr std::uint32_t kImageHeaderBytes = 16;
inline constexpr std::uint32_t kFlashBytes = board_regs::flash::kFlashSize;

struct ImageHeader {
  std::uint32_t magic = 0;
  std::uint32_t version = 0;
  std::uint32_t length = 0;    // of the body
  std::uint32_t checksum = 0;  // of the body
};

inline std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// `bytes` holds at least kImageHeaderBytes.
inline ImageHeader parse_image_header(std::span<const std::uint8_t> bytes) {
  return {get32(bytes, 0), get32(bytes, 4), get32(bytes, 8), get32(bytes, 12)};
}

inline std::uint32_t image_checksum(std::span<const std::uint8_t> body) {
  std::uint32_t hash = 2166136261u;
  for (const std::uint8_t byte : body) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return hash;
}

// The image of a body for a version.
inline std::vector<std::uint8_t> make_image(std::uint32_t version, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> image;
  image.reserve(kImageHeaderBytes + body.size());
  put32(image, kImageMagic);
  put32(image, version);
  put32(image, static_cast<std::uint32_t>(body.size()));
  put32(image, image_checksum(body));
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// The whole file: header, then the image.
inline std::vector<std::uint8_t> make_package(const std::string& model, const std::string& version_text,
                                              std::uint32_t version, std::span<const std::uint8_t> body) {
  const auto header = make_header(model, version_text);
  std::vector<std::uint8_t> file(header.begin(), header.end());
  const std::vector<std::uint8_t> image = make_image(version, body);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

inline std::string version_text(std::uint32_t version) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                version & 0xFF);
  return text;
}

// "a.b.c.d" with each component a decimal number 0..255, as the image holds it; none otherwise.
inline std::optional<std::uint32_t> version_number(const std::string& text) {
  std::uint32_t value = 0;
  std::size_t at = 0;
  for (int component = 0; component < 4; ++component) {
    if (component > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    std::uint32_t part = 0;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
      part = part * 10 + static_cast<std::uint32_t>(text[at++] - '0');
    if (at == start || part > 255) return std::nullopt;
    value = value << 8 | part;
  }
  if (at != text.size()) return std::nullopt;
  return value;
}

inline std::string hex32(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// What is wrong with a payload as the image it must be; empty when it is whole.
inline std::string image_problem(std::span<const std::uint8_t> payload) {
  if (payload.size() < kImageHeaderBytes)
    return "The file is cut short: its payload of " + std::to_string(payload.size()) +
           " bytes cannot hold the image's length and checksum (16 bytes).";
  const ImageHeader image = parse_image_header(payload);
  if (image.magic != kImageMagic)
    return "The payload does not start with an image that gives its length and checksum; make the file with "
           "`zyn firmware pack`.";
  const std::uint64_t held = payload.size() - kImageHeaderBytes;
  if (held < image.length)
    return "The file is cut short: its image has " + std::to_string(held) + " of its " +
           std::to_string(image.length) + " bytes.";
  if (held > image.length)
    return "The file has " + std::to_string(held - image.length) + " bytes after the " +
           std::to_string(image.length) + " bytes of its image.";
  const std::uint32_t checksum = image_checksum(payload.subspan(kImageHeaderBytes));
  if (checksum != image.checksum)
    return "The file is damaged: its image's checksum is " + hex32(checksum) + " where the image says " +
           hex32(image.checksum) + ".";
  return {};
}

// What is wrong with a whole file (header and payload) as a package; empty when it is whole.
inline std::string package_problem(std::span<const std::uint8_t> file) {
  if (file.size() < kHeaderBytes) return "The file is shorter than a firmware header (64 bytes).";
  const Header header = parse_header(file.first<kHeaderBytes>());
  if (header.magic != kMagic) return "The file does not start with the firmware magic.";
  const std::span<const std::uint8_t> payload = file.subspan(kHeaderBytes);
  const std::uint64_t end = std::uint64_t{first_flash_offset(payload.size())} + payload.size();
  if (end > kFlashBytes)
    return "The payload of " + std::to_string(payload.size()) + " bytes does not fit in the board's flash (" +
           std::to_string(kFlashBytes) + " bytes from offset 0).";
  std::string problem = image_problem(payload);
  if (!problem.empty()) return problem;
  const std::uint32_t version = parse_image_header(payload).version;
  if (version_number(header.version) != version)
    return "The header names version " + header.version + " but its image is version " + version_text(version) + ".";
  return {};
}

// A payload from this size on starts at offset 0 and covers the user area.
inline constexpr bool covers_user_area(std::uint64_t payload_bytes) {
  return first_flash_offset(payload_bytes) <= board_regs::flash::kUserArea &&
         first_flash_offset(payload_bytes) + payload_bytes > board_regs::flash::kUserArea;
}

}  // namespace zyn::firmware
