/*
 * Converts between 32-bit numbers and edit-box hex text, holding parsed values at the 32-bit
 * limits instead of letting them wrap.
 */
#include "wnt_dll/settings/pages/hex_text.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zyn::settings {

std::uint32_t unsigned_hex(const std::string& text) {
  // A null end pointer means trailing characters are ignored; strtoull saturates at its own
  // maximum on overflow, which the clamp below turns into 0xFFFFFFFF.
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 16);
  return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(value);
}

std::int32_t signed_hex(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 16);
  // For example "80000000" parses to 2147483648 and is held at 0x7FFFFFFF rather than becoming
  // negative.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::string hex_byte_two_digits(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
  return text;
}

std::string hex_byte(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

}  // namespace zyn::settings
