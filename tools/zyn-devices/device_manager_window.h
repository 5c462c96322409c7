#pragma once
// The device manager: a tree of device classes and the boards the kernel host
// runs (description, location, and the state of any board that is not
// running), a properties window per board, and a line that says why the tree
// is empty when the kernel host cannot be asked.
//
// Every function here runs on the UI thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "properties_window.h"
#include "test_panel_window.h"

namespace zyn::devices {

class DeviceManagerWindow final : private ui::WindowListener {
 public:
  // Shows the manager; `closed` runs once it has gone. Null when no window can be made.
  static DeviceManagerWindow* open(std::function<void()> closed);

  DeviceManagerWindow(const DeviceManagerWindow&) = delete;
  DeviceManagerWindow& operator=(const DeviceManagerWindow&) = delete;

  // Reads the kernel host's devices again.
  void refresh();
  // Opens (or brings up) the properties of the selected board.
  void open_selected();
  // Opens (or brings up) the test panels of the selected board.
  void open_test_panels();
  // Closes the open properties windows, then the manager.
  void close();

 private:
  explicit DeviceManagerWindow(std::function<void()> closed) : closed_(std::move(closed)) {}
  ~DeviceManagerWindow() = default;

  void on_command(int id, ui::Notification notification) override;
  void on_close_request(int command_id) override;
  void on_destroyed() override;

  std::function<void()> closed_;
  ui::Window* window_ = nullptr;
  std::vector<std::string> instances_;  // tree item data of a board: its index here
  std::vector<int> device_numbers_;     // of the board at the same index
  std::map<std::string, PropertiesWindow*> properties_;
  std::map<int, TestPanelWindow*> panels_;  // by device number
  bool closing_ = false;  // closed, gone when the UI thread is next idle
  bool close_waiting_ = false;  // a close waits for a running modal dialog's end
};

}  // namespace zyn::devices
