/*
 * Builds and parses the names of the per-device keys, opens those keys under the service's root
 * key, and reads and writes 32-bit and text values.
 */
#include "wnt_sys/registry_layout.h"

#include <array>
#include <cstring>

namespace zyn::sys {
namespace {

// Folds only ASCII lowercase letters, which is all the prefix comparison needs.
char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool starts_with_folded(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (fold(text[i]) != fold(prefix[i])) return false;
  return true;
}

}  // namespace

std::u16string decimal_name(std::int32_t number) {
  std::u16string digits;
  const bool negative = number < 0;
  // Widening to 64 bits before negating keeps the smallest int32 from overflowing: -2147483648
  // becomes 2147483648.
  std::int64_t rest = negative ? -std::int64_t{number} : number;
  // A do-while so that 0 still yields "0"; each pass prepends the lowest digit, so 105 gives "5",
  // "05", "105".
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + rest % 10));
    rest /= 10;
  } while (rest != 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

std::u16string device_key_name(std::int32_t device_number) {
  std::u16string digits = decimal_name(device_number);
  // Pads to three digits: 7 gives "Device007", while 1023 stays "Device1023".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), u'0');
  return std::u16string(kDeviceKeyPrefix) + digits;
}

std::optional<std::int32_t> device_number_of_key(std::u16string_view name) {
  if (!starts_with_folded(name, kDeviceKeyPrefix)) return std::nullopt;
  const std::u16string_view digits = name.substr(kDeviceKeyPrefix.size());
  if (digits.empty()) return std::nullopt;
  std::int32_t number = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    // Checked after each digit, so the value stays below 10250 before it is refused and cannot
    // overflow; leading zeros are accepted, so "Device007" gives 7.
    number = number * 10 + (c - u'0');
    if (number >= kDeviceNumberLimit) return std::nullopt;
  }
  return number;
}

nt::Status open_root_key(kf::KeyDisposition disposition, kf::RegistryKey& key) {
  return kf::RegistryKey::open(kRootKeyPath, disposition, key);
}

nt::Status open_device_key(std::int32_t device_number, kf::KeyDisposition disposition, kf::RegistryKey& key) {
  // The range is checked before the root key is opened, so a create disposition never makes a key
  // for a number that device_number_of_key would refuse.
  if (device_number < 0 || device_number >= kDeviceNumberLimit) return nt::kObjectNameNotFound;
  kf::RegistryKey root;
  const nt::Status status = open_root_key(disposition, root);
  if (!nt::is_success(status)) return status;
  return root.open_subkey(device_key_name(device_number), disposition, key);
}

nt::Status write_number(const kf::RegistryKey& key, std::u16string_view name, std::uint32_t value) {
  const reg::Bytes data = reg::number_data(value);
  return key.set_value(name, reg::kNumber, data);
}

nt::Status write_text(const kf::RegistryKey& key, std::u16string_view name, std::u16string_view text) {
  const reg::Bytes data = reg::text_data(text);
  return key.set_value(name, reg::kText, data);
}

std::uint32_t read_number_or_zero(const kf::RegistryKey& key, std::u16string_view name) {
  std::array<std::byte, 4> buffer{};
  kf::RegistryValueInfo info;
  // A missing value, a failed query and any length other than 4 all read as 0.
  if (!nt::is_success(key.query_value(name, buffer, info)) || info.length != buffer.size()) return 0;
  std::uint32_t value = 0;
  std::memcpy(&value, buffer.data(), sizeof(value));
  return value;
}

}  // namespace zyn::sys
