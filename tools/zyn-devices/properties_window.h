#pragma once
// A board's properties: a window of tabs with a "General" page of its own
// (the device's identity, driver and state, as the kernel host and the system
// database tell them) and the pages the property-page provider of the board's
// device class adds, loaded by name from the library the class names.
//
// Every function here runs on the UI thread.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/property_sheet_page.h"
#include "platform/ui/window.h"
#include "platform/user/device_installation.h"

namespace zyn::devices {

class PropertiesWindow final : private ui::WindowListener {
 public:
  // Opens the properties of the device with this instance identifier; `closed`
  // runs once the window has gone. Null, with `problem` said, when the kernel
  // host does not list the device or no window can be made.
  static PropertiesWindow* open(const std::string& instance_id, std::function<void()> closed, std::string& problem);

  PropertiesWindow(const PropertiesWindow&) = delete;
  PropertiesWindow& operator=(const PropertiesWindow&) = delete;

  // Releases the pages (their providers close what they opened), then the
  // window; the window goes when the UI thread is next idle. While a modal
  // dialog runs (a page's "Configure ..."), all that waits for its end.
  void close();
  // Who opened it no longer hears of its end.
  void forget_owner() { closed_ = nullptr; }
  void raise();
  const std::string& instance_id() const { return instance_id_; }

 private:
  PropertiesWindow(std::string instance_id, std::function<void()> closed);
  ~PropertiesWindow() = default;

  bool build(const user::DeviceInfoData& device);
  void fill_general(const user::DeviceInfoData& device);
  void refresh_general();
  // The provider's pages; what the "General" page says about them.
  std::string add_provider_pages(const user::DeviceInfoData& device);
  static int add_page(void* page, void* self);

  void on_command(int id, ui::Notification notification) override;
  void on_close_request(int command_id) override;
  void on_destroyed() override;

  std::string instance_id_;
  std::function<void()> closed_;
  user::DeviceInfoSet set_;
  ui::Window* window_ = nullptr;
  ui::Window* general_ = nullptr;
  std::vector<ui::PropertySheetPage*> pages_;
  bool closing_ = false;
  bool close_waiting_ = false;  // a close waits for a running modal dialog's end
};

}  // namespace zyn::devices
