#include "platform/board/firmware_image.h"

#include <array>

#include "common/board_registers.h"
#include "common/firmware_header.h"
#include "platform/board/flash_store.h"

namespace zyn::board {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

}  // namespace

std::uint32_t image_checksum(std::span<const std::uint8_t> body) {
  std::uint32_t hash = 2166136261u;
  for (const std::uint8_t byte : body) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return hash;
}

std::vector<std::uint8_t> make_image(std::uint32_t version, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> image;
  image.reserve(kImageHeaderBytes + body.size());
  put32(image, kImageMagic);
  put32(image, version);
  put32(image, static_cast<std::uint32_t>(body.size()));
  put32(image, image_checksum(body));
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

ImageAt image_at(const FlashStore& flash, std::uint32_t address) {
  std::array<std::uint8_t, kImageHeaderBytes> header{};
  flash.read(address, header);
  if (get32(header, 0) != kImageMagic) return {};
  const std::uint64_t length = get32(header, 8);
  const std::uint64_t end = std::uint64_t{address} + kImageHeaderBytes + length;
  if (end > board_regs::flash::kFlashSize) return {true, std::nullopt};
  std::vector<std::uint8_t> body(static_cast<std::size_t>(length));
  flash.read(address + kImageHeaderBytes, body);
  if (image_checksum(body) != get32(header, 12)) return {true, std::nullopt};
  return {true, get32(header, 4)};
}

std::uint32_t booted_version(const FlashStore& flash, std::uint32_t default_version) {
  for (const std::uint32_t address : {firmware::kHighImageOffset, std::uint32_t{0}}) {
    const ImageAt image = image_at(flash, address);
    if (image.magic) return image.version.value_or(default_version);
  }
  return default_version;
}

}  // namespace zyn::board
