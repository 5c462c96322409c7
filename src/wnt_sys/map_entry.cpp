#include "wnt_sys/map_entry.h"

#include <span>
#include <string>

#include "common/interface_guid.h"
#include "wnt_sys/registry_layout.h"

namespace zyn::sys {
namespace {

constexpr std::size_t kKernelPrefixChars = 3;  // "\??"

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
      nt::is_success(root.open_subkey(kMapEntryKeyName, kf::KeyDisposition::OpenOrCreate, map_entry)))
    map_entry.set_value(decimal_name(device_number), reg::kText, std::as_bytes(std::span(path)));
  return status;
}

}  // namespace zyn::sys
