#pragma once
// The device-interface class under which the driver registers every board and
// through which the library and the device manager find it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyn {

struct Guid {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::array<std::uint8_t, 8> Data4;

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

inline constexpr Guid kDeviceInterfaceGuid{
    0xC98BAC3C, 0xBDF3, 0x46D2, {0xBC, 0xA5, 0x65, 0x69, 0x78, 0x7A, 0x46, 0x23}};
inline constexpr std::string_view kDeviceInterfaceGuidText = "{C98BAC3C-BDF3-46D2-BCA5-6569787A4623}";

inline constexpr std::size_t kGuidTextLength = 38;

// The registry form of a GUID: braces, upper-case hex digits, groups 8-4-4-4-12.
constexpr std::array<char, kGuidTextLength> guid_text(const Guid& guid) {
  std::array<char, kGuidTextLength> text{};
  std::size_t at = 0;
  const auto put_hex = [&](std::uint64_t value, int digits) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text[at++] = hex[(value >> shift) & 0xFu];
  };
  text[at++] = '{';
  put_hex(guid.Data1, 8);
  text[at++] = '-';
  put_hex(guid.Data2, 4);
  text[at++] = '-';
  put_hex(guid.Data3, 4);
  text[at++] = '-';
  put_hex(guid.Data4[0], 2);
  put_hex(guid.Data4[1], 2);
  text[at++] = '-';
  for (std::size_t i = 2; i < guid.Data4.size(); ++i) put_hex(guid.Data4[i], 2);
  text[at++] = '}';
  return text;
}

static_assert(std::string_view(guid_text(kDeviceInterfaceGuid).data(), kGuidTextLength) ==
              kDeviceInterfaceGuidText);

}  // namespace zyn
