#pragma once
// The firmware image the simulated board boots: what a firmware file's payload
// must look like for the board to load it at a cold reset.
//
//   +0   u32  kImageMagic ("ZFWI")
//   +4   u32  version, most significant byte first (bits 31-24: first component)
//   +8   u32  body length in bytes
//   +12  u32  FNV-1a (32 bits) of the body
//   +16  body
//
// An image is complete when its magic, its length (inside the flash) and the
// checksum of its body agree. At a cold reset the board looks at the high image
// offset first and then at offset 0, where a payload of 2 MiB or more starts;
// the first place that holds the magic decides: a complete image there gives
// its version, anything else (a transfer cut short, a corrupt image) leaves the
// board's default firmware.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zyn::board {

class FlashStore;

inline constexpr std::uint32_t kImageMagic = 0x4957465A;  // "ZFWI" in memory
inline constexpr std::uint32_t kImageHeaderBytes = 16;

std::uint32_t image_checksum(std::span<const std::uint8_t> body);

// The image of a body for a version.
std::vector<std::uint8_t> make_image(std::uint32_t version, std::span<const std::uint8_t> body);

// The version of the complete image at `address` of the flash; none when there
// is no magic there; `incomplete` when the magic is there but the image is not whole.
struct ImageAt {
  bool magic = false;
  std::optional<std::uint32_t> version;
};
ImageAt image_at(const FlashStore& flash, std::uint32_t address);

// The firmware version the board runs after a cold reset: the version of the
// image the flash holds, or `default_version`.
std::uint32_t booted_version(const FlashStore& flash, std::uint32_t default_version);

}  // namespace zyn::board
