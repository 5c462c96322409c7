/*
 * Decides which firmware a cold reset boots, and follows image downloads as they pass through the
 * flash. image_at reads the header at an offset and, when the magic is present, checks that the
 * body fits the flash and matches its checksum. boot_firmware tries kFirmwareImage1 before
 * kFirmwareImage0 and lets the first offset holding an image decide. image_written erases the
 * other offset's header when a new image's first block lands. image_finished tells the mailbox
 * which write completes an image, so that write can be made lasting.
 */
#include "platform/board/firmware_image.h"

#include <array>
#include <optional>
#include <vector>

#include "common/board_registers.h"
#include "common/firmware_package.h"
#include "platform/board/flash_store.h"

namespace zyn::board {

namespace {

namespace flash = board_regs::flash;

// The buffer holds 0x plus up to eight hex digits and the terminator, so no 32-bit address is cut
// off; smaller addresses are padded to six digits.
std::string at_text(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", address);
  return text;
}

// The image at `address`: none without its magic; otherwise its version or why it is not whole.
struct ImageAt {
  std::uint32_t version = 0;
  std::string problem;
};

std::optional<ImageAt> image_at(const FlashStore& store, std::uint32_t address) {
  std::array<std::uint8_t, firmware::kImageHeaderBytes> bytes{};
  store.read(address, bytes);
  const firmware::ImageHeader header = firmware::parse_image_header(bytes);
  if (header.magic != firmware::kImageMagic) return std::nullopt;
  const std::string name = "the image at " + at_text(address) + " (version " + firmware::version_text(header.version) +
                           ", " + std::to_string(header.length) + " bytes)";
  // Summed in 64 bits so that a huge length field cannot wrap around and slip past the flash-size
  // check.
  const std::uint64_t end = std::uint64_t{address} + firmware::kImageHeaderBytes + header.length;
  if (end > flash::kFlashSize) return ImageAt{header.version, name + " runs past the end of the flash"};
  std::vector<std::uint8_t> body(header.length);
  store.read(address + firmware::kImageHeaderBytes, body);
  const std::uint32_t checksum = firmware::image_checksum(body);
  if (checksum == header.checksum) return ImageAt{header.version, {}};
  std::string problem = name + " fails its checksum (" + firmware::hex32(checksum) + " where the image says " +
                        firmware::hex32(header.checksum) + "): a download cut short or a damaged image";
  // The note is added only when the image begins at or before the user area and reaches past its
  // start.
  if (address <= flash::kUserArea && end > flash::kUserArea)
    problem += "; the user area at " + at_text(flash::kUserArea) + " lies inside it";
  return ImageAt{header.version, problem};
}

}  // namespace

BootedFirmware boot_firmware(const FlashStore& store, std::uint32_t default_version) {
  for (const std::uint32_t address : {flash::kFirmwareImage1, flash::kFirmwareImage0}) {
    const std::optional<ImageAt> image = image_at(store, address);
    if (!image) continue;
    // The first offset with a magic decides alone. A damaged image at kFirmwareImage1 makes the
    // board run its default, even when kFirmwareImage0 holds a whole image.
    if (image->problem.empty()) return {image->version, {}};
    return {default_version, image->problem};
  }
  // Neither offset holds a magic, so the board runs the default firmware and nothing is reported
  // as rejected.
  return {default_version, {}};
}

bool image_written(FlashStore& store, std::uint32_t address, std::span<const std::uint8_t> data) {
  // Writes to other addresses, and writes that do not begin with an image header, leave the other
  // image alone and count as success.
  if (address != flash::kFirmwareImage0 && address != flash::kFirmwareImage1) return true;
  if (data.size() < firmware::kImageHeaderBytes ||
      firmware::parse_image_header(data).magic != firmware::kImageMagic)
    return true;
  const std::uint32_t other = address == flash::kFirmwareImage0 ? flash::kFirmwareImage1 : flash::kFirmwareImage0;
  const std::uint32_t new_end = address + static_cast<std::uint32_t>(data.size());
  // A large image at 0 may already have written over the other offset with this very block.
  if (other >= address && other < new_end) return true;
  // An all-0xFF header carries no magic, so after this write image_at finds no image at the other
  // offset.
  const std::array<std::uint8_t, firmware::kImageHeaderBytes> erased = [] {
    std::array<std::uint8_t, firmware::kImageHeaderBytes> bytes{};
    bytes.fill(0xFF);
    return bytes;
  }();
  return store.write(other, erased);
}

bool image_finished(const FlashStore& store, std::uint32_t address, std::span<const std::uint8_t> data) {
  const std::uint64_t written_end = std::uint64_t{address} + data.size();
  for (const std::uint32_t image : {flash::kFirmwareImage0, flash::kFirmwareImage1}) {
    // A write that ends at or before an image's offset cannot reach that image's last byte.
    if (written_end <= image) continue;
    // The header as it will stand: the flash's bytes, with what `data` puts there.
    std::array<std::uint8_t, firmware::kImageHeaderBytes> bytes{};
    store.read(image, bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::uint64_t at = std::uint64_t{image} + i;
      if (at >= address && at < written_end) bytes[i] = data[at - address];
    }
    const firmware::ImageHeader header = firmware::parse_image_header(bytes);
    if (header.magic != firmware::kImageMagic) continue;
    const std::uint64_t end = std::uint64_t{image} + firmware::kImageHeaderBytes + header.length;
    // The image's last byte is at end - 1, so the write holds it when it starts before end and
    // reaches end. Example: header bytes H and length 100 give end = H + 100. A 36-byte write at H
    // + 64 ends exactly there and counts.
    if (address < end && written_end >= end) return true;
  }
  return false;
}

}  // namespace zyn::board
