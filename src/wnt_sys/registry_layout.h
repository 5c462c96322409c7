#pragma once
// Where the driver keeps what it knows of every board in the system database:
// the product family's service key, one "Device%03d" key per device number,
// and the "MapEntry" key that turns a device number into an openable path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/framework.h"
#include "platform/nt_status.h"

namespace zyn::sys {

inline constexpr std::u16string_view kRootKeyPath = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX";
inline constexpr std::u16string_view kMapEntryKeyName = u"MapEntry";
inline constexpr std::u16string_view kDeviceKeyPrefix = u"Device";
inline constexpr std::int32_t kDeviceNumberLimit = 1024;  // numbers 0..1023

// "Device%03d".
std::u16string device_key_name(std::int32_t device_number);
// The number a "Device..." key name carries: decimal digits after the prefix
// (matched without regard to case), below kDeviceNumberLimit; none otherwise.
std::optional<std::int32_t> device_number_of_key(std::u16string_view name);
// The device number in decimal, the name of its MapEntry value.
std::u16string decimal_name(std::int32_t number);

nt::Status open_root_key(kf::KeyDisposition disposition, kf::RegistryKey& key);
// kObjectNameNotFound for a number outside 0..1023.
nt::Status open_device_key(std::int32_t device_number, kf::KeyDisposition disposition, kf::RegistryKey& key);

// Value access helpers.
nt::Status write_number(const kf::RegistryKey& key, std::u16string_view name, std::uint32_t value);
nt::Status write_text(const kf::RegistryKey& key, std::u16string_view name, std::u16string_view text);
// A 32-bit value; 0 when it is missing or not 4 bytes long.
std::uint32_t read_number_or_zero(const kf::RegistryKey& key, std::u16string_view name);

}  // namespace zyn::sys
