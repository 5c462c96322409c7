#include "host_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/user/registry.h"

namespace zyn::test {

void use_library_of_this_build() { ::setenv("ZYN_LIBRARY_PATH", ZYN_LIBRARY_FOLDER, 1); }

std::u16string registry_text(std::u16string_view key_path, std::u16string_view name) {
  user::RegistryKey key;
  if (user::RegistryKey::open(key_path, key) != 0) return {};
  std::vector<std::byte> data(1024);
  user::ValueInfo info;
  if (key.query_value(name, data, info) != 0) return {};
  std::u16string text(info.length / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

HostLibrary load_host_library(std::int32_t device_number) {
  use_library_of_this_build();
  char key[96];
  std::snprintf(key, sizeof key, "SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device%03d", device_number);
  const std::string narrow(key);
  const std::u16string driver_name = registry_text(std::u16string(narrow.begin(), narrow.end()), u"DriverName");
  HostLibrary host;
  if (user::LoadedLibrary::load(driver_name, host.library) != 0) throw std::runtime_error("cannot load the library");
  auto* initialize = host.exported<ZynResult(uint32_t, void**)>("DriverInitialize");
  if (initialize == nullptr ||
      initialize(static_cast<uint32_t>(ZYN_HOST_TABLE_BYTES), host.table.data()) != ZYN_RESULT_OK)
    throw std::runtime_error("DriverInitialize failed");
  return host;
}

}  // namespace zyn::test
