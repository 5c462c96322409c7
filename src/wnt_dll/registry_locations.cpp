#include "wnt_dll/registry_locations.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/user/module.h"
#include "platform/user/registry.h"
#include "wnt_dll/platform_error.h"

namespace zyn::dll {
namespace {

constexpr std::u16string_view kServicesPath = u"SYSTEM\\CurrentControlSet\\Services";
constexpr std::u16string_view kFamilyPath = u"SYSTEM\\CurrentControlSet\\Services\\KORVEX";
constexpr std::u16string_view kMapEntryPath = u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry";
constexpr std::size_t kMapEntryBytes = 512;
constexpr std::size_t kKernelKeyBytes = 128;
constexpr std::size_t kImagePathBytes = 520;

std::u16string widen(std::string_view text) { return {text.begin(), text.end()}; }

std::u16string decimal(std::int32_t number) { return widen(std::to_string(number)); }

// The characters of text data up to the length the registry reported, cut at
// the first zero: the driver stores some texts without a terminator.
std::u16string text_of(std::span<const std::byte> data, std::uint32_t length) {
  const std::size_t chars = std::min<std::size_t>(length, data.size()) / sizeof(char16_t);
  std::u16string text(chars, u'\0');
  std::memcpy(text.data(), data.data(), chars * sizeof(char16_t));
  if (const std::size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
  return text;
}

// A text value read into a buffer of `capacity` bytes.
ResultCode read_text(const user::RegistryKey& key, std::u16string_view name, std::size_t capacity,
                     std::u16string& text) {
  std::array<std::byte, kImagePathBytes> buffer{};
  user::ValueInfo info;
  const win::ErrorCode error = key.query_value(name, std::span(buffer).first(capacity), info);
  if (error != win::kSuccess) return map_platform_error(error);
  text = text_of(buffer, info.length);
  return ResultOk;
}

std::u16string_view file_name_of(std::u16string_view path) {
  const std::size_t separator = path.find_last_of(u"\\/");
  return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

std::u16string device_key_path(std::int32_t device_number) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "\\Device%03d", device_number);
  return std::u16string(kFamilyPath) + widen(name.data());
}

namespace {

// The interface paths of the device numbers this process opened, as the
// system database held them at `version`.
struct MapEntryCache {
  std::mutex mutex;
  std::optional<user::RegistryVersion> version;
  std::map<std::int32_t, std::u16string> paths;
};

MapEntryCache& map_entry_cache() {
  static MapEntryCache cache;
  return cache;
}

}  // namespace

// A number opened before is looked up again only when the system database
// changed since: one look at its version instead of a key's walk and a read.
ResultCode read_map_entry(std::int32_t device_number, std::u16string& path) {
  MapEntryCache& cache = map_entry_cache();
  const std::optional<user::RegistryVersion> version = user::registry_version();
  std::lock_guard lock(cache.mutex);
  if (!version || version != cache.version) {
    cache.paths.clear();
    cache.version = version;
  }
  if (const auto found = cache.paths.find(device_number); found != cache.paths.end()) {
    path = found->second;
    return ResultOk;
  }
  user::RegistryKey key;
  if (user::RegistryKey::open(kMapEntryPath, key) != win::kSuccess) return ResultConfigNotFound;
  const ResultCode result = read_text(key, decimal(device_number), kMapEntryBytes, path);
  if (result == ResultOk && version) cache.paths[device_number] = path;
  return result;
}


ResultCode read_device_description(std::int32_t device_number, std::uint32_t& length, std::byte* buffer) {
  user::RegistryKey key;
  if (user::RegistryKey::open(device_key_path(device_number), key) != win::kSuccess) return ResultConfigNotFound;
  user::ValueInfo info;
  const std::span<std::byte> data = buffer == nullptr ? std::span<std::byte>() : std::span(buffer, length);
  const win::ErrorCode error = key.query_value(u"DeviceDesc", data, info);
  length = info.length;
  // A null buffer is a length query: the value's length is the answer.
  if (buffer == nullptr && error == win::kMoreData) return ResultOk;
  return map_platform_error(error);
}

ResultCode read_driver_file(std::int32_t device_number, std::filesystem::path& file) {
  user::RegistryKey device_key;
  if (user::RegistryKey::open(device_key_path(device_number), device_key) != win::kSuccess)
    return ResultConfigNotFound;
  std::u16string service;
  if (read_text(device_key, u"KernelKey", kKernelKeyBytes, service) != ResultOk || service.empty())
    return ResultConfigNotFound;
  user::RegistryKey service_key;
  if (user::RegistryKey::open(std::u16string(kServicesPath) + u"\\" + service, service_key) != win::kSuccess)
    return ResultConfigNotFound;
  std::u16string image;
  if (read_text(service_key, u"ImagePath", kImagePathBytes, image) != ResultOk) return ResultConfigNotFound;
  file = user::system_directory() / "Drivers" / std::filesystem::path(std::u16string(file_name_of(image)));
  return ResultOk;
}

}  // namespace zyn::dll
