/*
 * Builds the device list: it lists the present devices, groups them by the device class of each
 * device's service, and labels each board. The label is the DeviceDesc text from the board's
 * registry key when one is found, and otherwise the model taken from its instance id. When the
 * listing fails, the list carries only a problem sentence explaining why. The remaining helpers
 * turn a class, a board's state string and a firmware rejection into labels and sentences.
 */
#include "device_list.h"

#include <cstdio>
#include <vector>

#include "platform/registry/value_data.h"
#include "platform/state_dir.h"
#include "platform/user/registry.h"

namespace zyn::devices {

namespace {

// The trailing backslash lets "Device%03d" be appended directly.
constexpr std::u16string_view kBoardKeys = u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\";
// The fixed size of the buffer the DeviceDesc query reads into.
constexpr std::size_t kDescriptionBytes = 512;

// Converts UTF-16 to UTF-8. A high surrogate followed by a low one becomes one code point: for
// example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. A lone
// surrogate is written as a three-byte sequence, as it stands.
std::string narrow_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
      out += {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
              static_cast<char>(0x80 | (code & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
  }
  return out;
}

// "PCI\TMQ-6608RX\2&5&0" -> "TMQ-6608RX".
std::string model_of(const std::string& instance_id) {
  // An id with fewer than two backslashes is returned whole.
  const std::size_t first = instance_id.find('\\');
  const std::size_t second = first == std::string::npos ? first : instance_id.find('\\', first + 1);
  if (second == std::string::npos) return instance_id;
  return instance_id.substr(first + 1, second - first - 1);
}

std::string list_problem(win::ErrorCode error) {
  const std::string folder = platform::state_directory().string();
  // Access denied gets its own explanation; every other error is reported as no kernel host
  // answering.
  if (error == user::kErrorAccessDenied)
    return "The kernel host of " + folder +
           " does not list its devices to this user: its device list is open only to the user that runs it "
           "(and root).";
  return "No kernel host answers for " + folder + ". Start it (zyn kernel start) and choose Refresh.";
}

}  // namespace

std::string board_description(const user::DeviceInfoData& device) {
  // A negative device number skips the registry. Number 7 reads DeviceDesc under Device007, and
  // its ASCII characters are widened one by one onto kBoardKeys.
  if (device.device_number >= 0) {
    char name[24];
    std::snprintf(name, sizeof name, "Device%03d", device.device_number);
    user::RegistryKey key;
    std::u16string path(kBoardKeys);
    for (const char* c = name; *c != '\0'; ++c) path.push_back(static_cast<char16_t>(*c));
    std::vector<std::byte> data(kDescriptionBytes);
    user::ValueInfo info;
    if (user::RegistryKey::open(path, key) == win::kSuccess &&
        key.query_value(u"DeviceDesc", data, info) == win::kSuccess && info.type == reg::kText) {
      // Only the first info.length bytes are decoded. A value of another type, text that is empty
      // or that text_from_data rejects falls back to the model.
      const auto text = reg::text_from_data(std::span(data).first(info.length));
      if (text && !text->empty()) return narrow_utf8(*text);
    }
  }
  return model_of(device.instance_id);
}

DeviceList read_device_list() {
  DeviceList list;
  user::DeviceInfoSet set;
  if (const win::ErrorCode error = user::DeviceInfoSet::present_devices({}, set, true); error != 0) {
    list.problem = list_problem(error);
    return list;
  }
  for (const user::DeviceInfoData& device : set.devices()) {
    user::DeviceClassInfo info;
    // When the class lookup fails, the device gets a default DeviceClassInfo, so all such devices
    // share one group.
    if (user::service_device_class(device.service, info) != 0) info = {};
    ClassView* group = nullptr;
    // Groups keep the order in which their classes were first seen, and the linear search by guid
    // keeps the list free of duplicate groups.
    for (ClassView& known : list.classes)
      if (known.info.guid == info.guid) group = &known;
    if (group == nullptr) group = &list.classes.emplace_back(ClassView{info, {}});
    group->boards.push_back({device, board_description(device)});
  }
  return list;
}

std::string class_label(const user::DeviceClassInfo& info) {
  if (!info.description.empty()) return info.description;
  if (!info.name.empty()) return info.name;
  return "Other devices";
}

std::string board_label(const BoardView& board) {
  std::string label = board.description + " (" + board.device.location + ")";
  // Failed is checked first, then any other state that is not started, and only a started board
  // shows a firmware rejection.
  if (board.device.state == "failed") return label + " - failed to start";
  if (board.device.state != "started") return label + " - " + board.device.state;
  if (!board.device.firmware_rejected.empty()) return label + " - firmware image rejected";
  return label;
}

std::string state_sentence(const user::DeviceInfoData& device) {
  if (device.state == "started" && !device.firmware_rejected.empty())
    return "This device is working on its default firmware: at its last cold restart the image in its flash was "
           "rejected (" + device.firmware_rejected + "). Download the firmware again.";
  if (device.state == "started") return "This device is working properly.";
  // Its bus:slot names it to every command, whatever its state.
  const std::string board = device.location.substr(0, device.location.find('.'));
  if (device.state == "failed")
    return "This device failed to start" +
           (device.start_failure.empty() ? std::string(".") : ": it " + device.start_failure + ".") +
           " The kernel host's log keeps every start failure; `zyn kernel board restart " + board + "` tries again.";
  if (device.state == "stopped")
    return "This device is stopped (`zyn kernel board restart " + board + "` starts it again).";
  if (device.state == "removed") return "This device was removed.";
  return "This device's state is " + device.state + ".";
}

}  // namespace zyn::devices
