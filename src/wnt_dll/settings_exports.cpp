// ZynDeviceShowConfigDlgBox: the board's settings dialog. The library links no
// window system: after checking its arguments it hands the call to the settings
// module beside it, loaded on the first call and never unloaded.
#include "platform/user/companion_module.h"
#include "wnt_dll/device_number_lookup.h"
#include "wnt_dll/device_object.h"
#include "wnt_dll/handle_check.h"
#include "wnt_dll/settings/settings_bridge.h"

using namespace zyn;
using namespace zyn::dll;

namespace {

// Passes one request from the settings module to the board's driver through the handle's request
// channel. Returns ResultBadHandle for a handle that is not a device, and ResultInvalidArgument
// when a null buffer comes with a non-zero length or when `returned` is null.
ZynResult send_settings_request(ZynHandle handle, uint32_t code, const void* input, uint32_t input_length,
                                void* output, uint32_t output_length, uint32_t* returned) {
  DeviceObject* device = object_of_kind<DeviceObject>(handle, kKindDevice);
  if (device == nullptr) return ResultBadHandle;
  if ((input == nullptr && input_length != 0) || (output == nullptr && output_length != 0) || returned == nullptr)
    return ResultInvalidArgument;
  return device->channel().send(code, {static_cast<const std::byte*>(input), input_length},
                                {static_cast<std::byte*>(output), output_length}, *returned);
}

// Casts the untyped address that companion_entry finds for `name` to the entry's function type.
// Each caller checks the result for null.
template <class Entry>
Entry settings_entry(const char* name) {
  return reinterpret_cast<Entry>(
      user::companion_entry(reinterpret_cast<const void*>(&send_settings_request), settings::kSettingsModuleFile, name));
}

settings::ShowDialogFn settings_module() {
  // As a function-local static, the lookup runs on the first call only, and its result, a null one
  // included, is kept for every later call.
  static const auto entry = settings_entry<settings::ShowDialogFn>(settings::kShowDialogEntry);
  return entry;
}

settings::ApplyFailuresFn apply_failures_entry() {
  static const auto entry = settings_entry<settings::ApplyFailuresFn>(settings::kApplyFailuresEntry);
  return entry;
}

settings::AddPropertyPageFn property_page_entry() {
  static const auto entry = settings_entry<settings::AddPropertyPageFn>(settings::kAddPropertyPageEntry);
  return entry;
}

// With control if nobody else holds it, else for reading; null when neither opens.
ZynHandle open_for_page(std::int32_t device_number) {
  ZynHandle handle = nullptr;
  // Control is tried first; when that open fails, a read-only open is tried before giving up.
  if (ZynDeviceOpen(device_number, ZYN_OPEN_CONTROL, &handle) == ZYN_RESULT_OK) return handle;
  if (ZynDeviceOpen(device_number, ZYN_OPEN_READ_ONLY, &handle) == ZYN_RESULT_OK) return handle;
  return nullptr;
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
  // The SettingsDevice lives on this stack frame only for the call to show. It carries the handle,
  // the device's block, whether this handle holds control, and the request callback.
  const settings::SettingsDevice settings_device{handle, &device->block(), device->channel().has_control(),
                                                &send_settings_request};
  return show(&settings_device, parent, rect, value_source, modal, window);
}

// The device manager's provider entry for the board's device class. Every
// failure is told only by the zero result.
extern "C" ZYN_API int ZynSysPropPageProvider(const ZynPropPageRequest* request, ZynAddPropPageFn add_page,
                                              void* argument) {
  if (request == nullptr || request->page_kind != ZYN_PROP_PAGE_ADVANCED || request->device_info_set == nullptr ||
      request->device_info_data == nullptr || add_page == nullptr)
    return 0;
  const std::int32_t number = device_number_of(*static_cast<const user::DeviceInfoSet*>(request->device_info_set),
                                               *static_cast<const user::DeviceInfoData*>(request->device_info_data));
  // A negative device number ends the call with 0, and no page is added.
  if (number < 0) return 0;
  const ZynHandle handle = open_for_page(number);
  if (handle == nullptr) return 0;
  const settings::AddPropertyPageFn add = property_page_entry();
  DeviceObject* device = object_of_kind<DeviceObject>(handle, kKindDevice);
  // The handle opened above is closed on this failure path. On the success path it is handed to
  // add and is not closed here.
  if (add == nullptr || device == nullptr) {
    ZynDeviceClose(handle);
    return 0;
  }
  const settings::SettingsDevice settings_device{handle, &device->block(), device->channel().has_control(),
                                                &send_settings_request};
  return add(&settings_device, add_page, argument);
}

extern "C" ZYN_API uint32_t ZynSettingsApplyFailures(void) {
  const settings::ApplyFailuresFn failures = apply_failures_entry();
  // A missing module or entry gives 0, which a caller cannot tell apart from a module that reports
  // 0.
  return failures == nullptr ? 0 : failures();
}
