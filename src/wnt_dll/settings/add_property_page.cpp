// The settings module's entry for the device manager: the "Device
// Configuration" page of a device the library opened, made and handed to the
// property sheet on the UI thread. The page owns the device: whatever path
// adds no page closes the device exactly once.
#include <new>

#include "platform/ui/property_sheet_page.h"
#include "platform/ui/ui_thread.h"
#include "wnt_dll/settings/device_property_page.h"
#include "wnt_dll/settings/settings_bridge.h"

namespace zyn::settings {

namespace {

int add_on_ui_thread(const SettingsDevice& device, ZynAddPropPageFn add_page, void* argument) {
  auto* page = new (std::nothrow) DevicePropertyPage(device);
  if (page == nullptr) {
    ZynDeviceClose(device.handle);
    return 0;
  }
  ui::PropertySheetPage* sheet_page = ui::create_property_sheet_page(page->description());
  if (sheet_page == nullptr) {
    delete page;  // closes the device
    return 0;
  }
  if (add_page(sheet_page, argument) != 0) return 1;
  ui::destroy_property_sheet_page(sheet_page);  // its release deletes the page and closes the device
  return 0;
}

}  // namespace

}  // namespace zyn::settings

extern "C" __attribute__((visibility("default"))) int ZynSettingsAddPropertyPage(
    const zyn::settings::SettingsDevice* device, ZynAddPropPageFn add_page, void* argument) {
  static_assert(std::is_same_v<decltype(&ZynSettingsAddPropertyPage), zyn::settings::AddPropertyPageFn>);
  int added = 0;
  const bool ran = zyn::ui::call_on_ui_thread(
      [&] { added = zyn::settings::add_on_ui_thread(*device, add_page, argument); });
  if (!ran) {
    ZynDeviceClose(device->handle);
    return 0;
  }
  return added;
}
