/*
 * Builds and reads the little-endian byte forms of text and 32-bit number values.
 */
#include "platform/registry/value_data.h"

namespace zyn::reg {

Bytes text_data(std::u16string_view text) {
  Bytes data;
  data.reserve((text.size() + 1) * 2);
  auto append = [&data](char16_t c) {
    data.push_back(static_cast<std::byte>(c & 0xFF));
    data.push_back(static_cast<std::byte>(c >> 8));
  };
  for (char16_t c : text) append(c);
  // "ab" becomes 61 00 62 00 00 00; the empty string becomes 00 00.
  append(u'\0');
  return data;
}

Bytes number_data(std::uint32_t number) {
  // 0x12345678 becomes 78 56 34 12.
  return {static_cast<std::byte>(number), static_cast<std::byte>(number >> 8),
          static_cast<std::byte>(number >> 16), static_cast<std::byte>(number >> 24)};
}

std::optional<std::u16string> text_from_data(std::span<const std::byte> data) {
  if (data.size() % 2 != 0) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i < data.size(); i += 2) {
    const auto c = static_cast<char16_t>(std::to_integer<unsigned>(data[i]) |
                                         (std::to_integer<unsigned>(data[i + 1]) << 8));
    // Bytes after the first zero are ignored, so 61 00 00 00 62 00 reads as "a".
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

std::optional<std::uint32_t> number_from_data(std::span<const std::byte> data) {
  if (data.size() != 4) return std::nullopt;
  std::uint32_t number = 0;
  // Bytes are taken from the last down, so 78 56 34 12 gives 0x12345678.
  for (std::size_t i = 4; i-- > 0;) number = (number << 8) | std::to_integer<std::uint32_t>(data[i]);
  return number;
}

}  // namespace zyn::reg
