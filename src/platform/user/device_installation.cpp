/*
 * Lists the boards the kernel host knows, through an admin client in the platform state directory,
 * and keeps those whose started interface path names the requested interface class.
 * present_devices refills the set; instance_id and interface_paths answer only from what the last
 * fill stored.
 */
#include "platform/user/device_installation.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/kernel/host/admin_client.h"
#include "platform/state_dir.h"

namespace zyn::user {

namespace {

constexpr std::string_view kStarted = "started";

// Folds ASCII letters only; any other byte stays as it is.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_text_any_case(std::string_view a, std::string_view b) {
  // Texts of different lengths are never equal.
  return std::ranges::equal(a, b, [](char x, char y) { return fold(x) == fold(y); });
}

bool is_class_text(std::string_view text) {
  // 38 is two braces plus 36 characters; only the length and the braces are checked.
  return text.size() == 38 && text.front() == '{' && text.back() == '}';
}

}  // namespace

// Interface paths are "\\.\<bus part>#<class>" with an optional "\<reference>".
bool path_has_interface_class(std::string_view path, std::string_view interface_class) {
  // For "\\.\PCI#X#{…}\ref" the last '#' starts "{…}\ref", and the cut at the first backslash
  // leaves "{…}"; a path with no '#' never matches.
  const std::size_t hash = path.rfind('#');
  if (hash == std::string_view::npos) return false;
  std::string_view tail = path.substr(hash + 1);
  tail = tail.substr(0, tail.find('\\'));
  return same_text_any_case(tail, interface_class);
}

win::ErrorCode DeviceInfoSet::present_devices(std::string_view interface_class, DeviceInfoSet& set,
                                              bool all_devices) {
  set.devices_.clear();
  // all_devices skips the class check, so any text is accepted then.
  if (!all_devices && !is_class_text(interface_class)) return kErrorInvalidData;
  std::vector<khost::AdminDevice> known;
  try {
    khost::AdminClient admin(platform::state_directory());
    known = admin.devices();
  } catch (const std::system_error& error) {
    const int code = error.code().value();
    // EACCES or EPERM gives 5; any other system error gives 1450.
    return code == EACCES || code == EPERM ? kErrorAccessDenied : kErrorHostUnreachable;
  } catch (const khost::AdminError&) {
    return kErrorHostUnreachable;
  }
  for (const khost::AdminDevice& device : known) {
    // A device's interfaces are enabled only while it runs; the host still
    // names the path of a stopped or failed board.
    const std::string path = device.state == kStarted ? device.interface_path : std::string();
    if (!all_devices && !path_has_interface_class(path, interface_class)) continue;
    set.devices_.push_back({device.instance_id, device.address, device.switch_value, device.state, path,
                            device.device_number, device.service, device.firmware_rejected,
                            device.start_failure});
  }
  return 0;
}

win::ErrorCode DeviceInfoSet::instance_id(const DeviceInfoData& device, std::string& id) const {
  // Membership goes by address, so a copy of an entry is not a member, and refilling the set
  // invalidates earlier references.
  const bool member = std::ranges::any_of(devices_, [&](const DeviceInfoData& d) { return &d == &device; });
  if (!member) return kErrorNotFound;
  id = device.instance_id;
  return 0;
}

std::vector<std::string> DeviceInfoSet::interface_paths(std::string_view interface_class,
                                                        std::string_view instance_id) const {
  std::vector<std::string> paths;
  for (const DeviceInfoData& device : devices_) {
    // A device contributes at most its one stored interface path.
    if (device.instance_id == instance_id && !device.interface_path.empty() &&
        path_has_interface_class(device.interface_path, interface_class))
      paths.push_back(device.interface_path);
  }
  return paths;
}

}  // namespace zyn::user
