#pragma once
// The firmware the simulated board boots: the image a download left in its
// flash (common/firmware_package.h gives the image's layout).
//
// An image is written at one of two offsets: 0x200000 for a payload shorter
// than 2 MiB, else 0. When the first block of a new image lands at one offset
// the board forgets the image at the other, so a cold reset runs the image of
// the last download, whatever an earlier one left behind. At a cold reset the
// board looks at 0x200000 first and then at 0; the first place that holds an
// image decides: a whole image there gives its version, an image that is not
// whole (a download cut short, a damaged image, a user area written into it)
// is rejected with its reason and the board runs its default firmware.
#include <cstdint>
#include <span>
#include <string>

namespace zyn::board {

class FlashStore;

// What a cold reset booted.
struct BootedFirmware {
  std::uint32_t version = 0;
  std::string rejected;  // why the flash's image was not run ("" when it was, or when there was none)
};

BootedFirmware boot_firmware(const FlashStore& flash, std::uint32_t default_version);

// After `data` was written at `address`: a new image beginning at one image
// offset takes the place of the one at the other. False when the flash could
// not forget the other image.
bool image_written(FlashStore& flash, std::uint32_t address, std::span<const std::uint8_t> data);

// Whether `data`, to be written at `address`, holds the last byte of an image
// whose header lies at one of the image offsets (in the flash, or in `data`
// itself): the write that finishes a download.
bool image_finished(const FlashStore& flash, std::uint32_t address, std::span<const std::uint8_t> data);

}  // namespace zyn::board
