/*
 * Turns the board's packed version number into dotted text and compares version texts component by
 * component. The parsing is like atoi and never fails: missing digits read as 0, and overflow
 * saturates at the 32-bit limits.
 */
#include "wnt_dll/firmware_version.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zyn::dll {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Like atoi from `start`, saturating at the limits of a 32-bit integer.
std::int32_t read_integer(std::string_view text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // One past INT32_MAX, so that a negative number can reach INT32_MIN exactly. Values stop growing
  // at this limit, so "99999999999" reads as 2147483647.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(kLimit, value * 10 + (text[i] - '0'));
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min(value, kLimit - 1));
}

// Index of the first '.' at or after `from`, or -1.
std::int64_t next_dot(std::string_view text, std::int64_t from) {
  // from is never negative here, because after a missing dot version_components passes -1 + 1.
  const std::size_t found = text.find('.', static_cast<std::size_t>(from));
  return found == std::string_view::npos ? -1 : static_cast<std::int64_t>(found);
}

}  // namespace

std::string device_version_text(std::uint32_t firmware_version) {
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(firmware_version >> 24),
                static_cast<int>((firmware_version >> 16) & 0xFF), static_cast<int>((firmware_version >> 8) & 0xFF),
                static_cast<int>(firmware_version & 0xFF));
  return text;
}

std::array<std::int32_t, 4> version_components(std::string_view text) {
  const std::int64_t d1 = next_dot(text, 0);
  // When the first dot is missing, d1 is -1, so both this search and the read of the second
  // component restart at index 0.
  const std::int64_t d2 = next_dot(text, d1 + 1);
  const std::int64_t d3 = next_dot(text, d2 + 1);
  return {read_integer(text, 0), read_integer(text, static_cast<std::size_t>(d1 + 1)),
          read_integer(text, static_cast<std::size_t>(d2 + 1)), read_integer(text, static_cast<std::size_t>(d3 + 1))};
}

VersionOrder compare_versions(std::string_view file_version, std::string_view device_version) {
  const auto file = version_components(file_version);
  const auto device = version_components(device_version);
  if (file[0] != device[0]) return VersionOrder::Incompatible;
  const std::array<std::int32_t, 3> file_rest{file[1], file[2], file[3]};
  const std::array<std::int32_t, 3> device_rest{device[1], device[2], device[3]};
  return file_rest > device_rest ? VersionOrder::Newer : VersionOrder::NotNewer;
}

}  // namespace zyn::dll
