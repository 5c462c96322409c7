/*
 * Publishes, under the MapEntry key, a text value named by the device number in decimal that holds
 * the user-mode path of the board's device interface, then deletes any other value of that key
 * naming the same path. The path is the interface link with its first three characters dropped and
 * "\\." put in front. The result is the status of retrieving the link; failing to open the keys or
 * write the value changes nothing in it.
 */
#include "wnt_sys/map_entry.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/interface_guid.h"
#include "wnt_sys/registry_layout.h"

namespace zyn::sys {
namespace {

constexpr std::size_t kKernelPrefixChars = 3;  // "\??"
constexpr std::size_t kMapEntryBytes = 512;

bool names_path(const kf::RegistryKey& map_entry, std::u16string_view name, std::u16string_view path) {
  // The buffer holds 256 characters; a value whose query fails, or that is not text, does not
  // match.
  std::array<char16_t, kMapEntryBytes / sizeof(char16_t)> text{};
  kf::RegistryValueInfo info;
  if (!nt::is_success(map_entry.query_value(name, std::as_writable_bytes(std::span(text)), info)) ||
      info.type != reg::kText) {
    return false;
  }
  // The byte length becomes a character count capped at the buffer, and the text is cut at its
  // first zero, so a stored terminator does not make equal paths differ.
  std::u16string_view stored(text.data(), std::min<std::size_t>(info.length / sizeof(char16_t), text.size()));
  if (const std::size_t end = stored.find(u'\0'); end != std::u16string_view::npos) stored = stored.substr(0, end);
  return stored == path;
}

// A board that got another number than before (its switch changed) leaves its
// old number's value naming the same interface: that alias goes, so that the
// interface has one number only.
void remove_stale_aliases(const kf::RegistryKey& map_entry, std::u16string_view own_name, std::u16string_view path) {
  // Names are gathered first and deleted after the enumeration, since deleting values while
  // enumerating by index would shift the indexes still to be read.
  std::vector<std::u16string> stale;
  std::u16string name;
  for (std::uint32_t index = 0; nt::is_success(map_entry.enumerate_value(index, name)); ++index) {
    if (name != own_name && names_path(map_entry, name, path)) stale.push_back(name);
  }
  for (const std::u16string& alias : stale) map_entry.delete_value(alias);
}

}  // namespace

nt::Status publish_map_entry(std::int32_t device_number, kf::Device& device) {
  std::u16string link;
  const nt::Status status = device.retrieve_interface_link(kDeviceInterfaceGuid, {}, link);
  if (!nt::is_success(status)) return status;
  if (link.size() < kKernelPrefixChars) return nt::kObjectNameNotFound;
  const std::u16string path = u"\\\\." + link.substr(kKernelPrefixChars);
  kf::RegistryKey root;
  kf::RegistryKey map_entry;
  if (nt::is_success(open_root_key(kf::KeyDisposition::OpenOrCreate, root)) &&
      nt::is_success(root.open_subkey(kMapEntryKeyName, kf::KeyDisposition::OpenOrCreate, map_entry))) {
    const std::u16string own_name = decimal_name(device_number);
    if (nt::is_success(map_entry.set_value(own_name, reg::kText, std::as_bytes(std::span(path)))))
      remove_stale_aliases(map_entry, own_name, path);
  }
  // The retrieval status, even when the key could not be opened or the value not written.
  return status;
}

}  // namespace zyn::sys
