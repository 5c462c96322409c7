#pragma once
// DevicePropertyPage: the "Device Configuration" page that the library adds to
// the board's properties in a device manager. It owns the device handle the
// provider opened (deleting the page closes it) and shows the device
// information page, display-only, in its frame; "Configure ..." runs the
// settings dialog modally and then reloads the shown values.
#include <memory>

#include "platform/ui/property_sheet_page.h"
#include "wnt_dll/settings/settings_page.h"

namespace zyn::settings {

class DevicePropertyPage final : private ui::WindowListener {
 public:
  explicit DevicePropertyPage(const SettingsDevice& device);
  ~DevicePropertyPage();
  DevicePropertyPage(const DevicePropertyPage&) = delete;
  DevicePropertyPage& operator=(const DevicePropertyPage&) = delete;

  // The description of the property-sheet page; its release deletes this object.
  ui::PropertySheetPageDescription description();

 private:
  static void created(ui::Window& window, void* self);
  static void released(void* self);
  void on_command(int id, ui::Notification notification) override;
  void on_destroyed() override { window_ = nullptr; }

  SettingsDevice device_;
  std::unique_ptr<SettingsPage> info_;
  ui::Window* window_ = nullptr;
};

}  // namespace zyn::settings
