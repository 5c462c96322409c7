/*
 * registry_text reads one value of a system-database key as UTF-16 text, cut at its first NUL, and
 * returns empty text if the key or value cannot be read. load_host_library loads the library
 * through the host loader, which fills the given table. It throws on failure and otherwise hands
 * the library to the HostLibrary's owning pointer.
 */
#include "host_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/user/registry.h"

namespace zyn::test {

std::u16string registry_text(std::u16string_view key_path, std::u16string_view name) {
  user::RegistryKey key;
  if (user::RegistryKey::open(key_path, key) != 0) return {};
  std::vector<std::byte> data(1024);
  user::ValueInfo info;
  if (key.query_value(name, data, info) != 0) return {};
  // The value's length is in bytes: a 10-byte value becomes 5 UTF-16 units.
  std::u16string text(info.length / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

HostLibrary load_host_library(std::int32_t device_number) {
  HostLibrary host;
  ZynHostLibrary* library = nullptr;
  const std::uint32_t error =
      ZynHostLoad(device_number, static_cast<uint32_t>(ZYN_HOST_TABLE_BYTES), host.table.data(), &library);
  if (error != 0) throw std::runtime_error(std::string("cannot load the library: ") + ZynHostErrorText(error));
  host.library.reset(library);
  return host;
}

}  // namespace zyn::test
