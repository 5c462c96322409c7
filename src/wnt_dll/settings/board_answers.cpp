#include "wnt_dll/settings/board_answers.h"

#include <array>

#include "common/ioctl_codes.h"

namespace zyn::settings {

// The location request: read-only, answered by the driver of a running board
// without touching its hardware. Only "device not found" says the board is
// gone; any other failure is the request's own and is left to the pages.
bool board_answers(const SettingsDevice& device) {
  std::array<char16_t, 256> location{};
  std::uint32_t returned = 0;
  const ZynResult result = device.send_request(device.handle, IOCTL_GET_LOCATION_INFO, nullptr, 0, location.data(),
                                               sizeof location, &returned);
  return result != ZYN_RESULT_DEVICE_NOT_FOUND;
}

std::string board_silent_text(const SettingsDevice& device) {
  const std::string number = std::to_string(device.block->DeviceNumber);
  return "Board " + number +
         " does not answer: it was stopped or removed, or its kernel host ended. Its settings cannot be read "
         "or changed now.\n\nStart it again (zyn kernel board restart " + number +
         ") and open this dialog anew.";
}

}  // namespace zyn::settings
