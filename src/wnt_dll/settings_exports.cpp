// ZynDeviceShowConfigDlgBox: the board's settings dialog. The library links no
// window system: after checking its arguments it hands the call to the settings
// module beside it, loaded on the first call and never unloaded.
#include "platform/user/companion_module.h"
#include "wnt_dll/device_object.h"
#include "wnt_dll/handle_check.h"
#include "wnt_dll/settings/settings_bridge.h"

using namespace zyn;
using namespace zyn::dll;

namespace {

ZynResult send_settings_request(ZynHandle handle, uint32_t code, const void* input, uint32_t input_length,
                                void* output, uint32_t output_length, uint32_t* returned) {
  DeviceObject* device = object_of_kind<DeviceObject>(handle, kKindDevice);
  if (device == nullptr) return ResultBadHandle;
  if ((input == nullptr && input_length != 0) || (output == nullptr && output_length != 0) || returned == nullptr)
    return ResultInvalidArgument;
  return device->channel().send(code, {static_cast<const std::byte*>(input), input_length},
                                {static_cast<std::byte*>(output), output_length}, *returned);
}

settings::ShowDialogFn settings_module() {
  static const auto entry = reinterpret_cast<settings::ShowDialogFn>(user::companion_entry(
      reinterpret_cast<const void*>(&send_settings_request), settings::kSettingsModuleFile,
      settings::kShowDialogEntry));
  return entry;
}

}  // namespace

extern "C" ZYN_API ZynResult ZynDeviceShowConfigDlgBox(ZynHandle handle, ZynWindow parent, const ZynRect* rect,
                                                       int32_t value_source, uint32_t modal, ZynWindow* window) {
  DeviceObject* device = object_of_kind<DeviceObject>(handle, kKindDevice);
  if (device == nullptr) return ResultBadHandle;
  if (window == nullptr) return ResultInvalidArgument;
  *window = 0;
  const settings::ShowDialogFn show = settings_module();
  if (show == nullptr) return ResultFunctionNotSupported;
  const settings::SettingsDevice settings_device{handle, &device->block(), device->channel().has_control(),
                                                &send_settings_request};
  return show(&settings_device, parent, rect, value_source, modal, window);
}
