/*
 * Opens the kernel host's admin channel from the platform state directory, turning any failure to
 * construct it into a ToolError. It also resolves a board target to its bus address: an address is
 * returned as given, and a device number is looked up in the host's device list.
 */
#include "sim_target.h"

#include "board_name.h"
#include "kernel_host_control.h"
#include "platform/state_dir.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

std::unique_ptr<khost::AdminClient> connect_admin() {
  try {
    return std::make_unique<khost::AdminClient>(platform::state_directory());
  } catch (const std::exception&) {
    throw ToolError(kernel_host_unreachable());
  }
}

std::string board_address(khost::AdminClient& admin, const std::string& target) {
  const BoardName name = parse_board_name(target);
  if (name.is_address()) return target;
  const int number = *name.device_number;
  for (const khost::AdminDevice& device : admin.devices())
    if (device.device_number == number) return device.address;
  // Reached only when no listed device has the number; a target in address form returns earlier.
  throw ToolError("the kernel host has no board with device number " + target, ZYN_RESULT_DEVICE_NOT_FOUND);
}

}  // namespace zyn::cli
