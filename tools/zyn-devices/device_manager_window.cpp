/*
 * Lists the kernel host's devices in a tree, with a row per class and its board rows beneath.
 * Opens one properties window per board instance and one test panel window per device number. Each
 * board row's item data is its index into two parallel vectors that refresh rebuilds together with
 * the tree. The open windows are kept in maps, so a second request raises the existing window
 * instead of making another. The object owns itself: open makes it, and on_destroyed deletes it
 * once close has shut its child windows and destroyed the dialog.
 */
#include "device_manager_window.h"

#include "device_list.h"
#include "templates.h"

namespace zyn::devices {

namespace {
// Item data of class rows. Being negative, it fails the index checks in open_selected and
// open_test_panels, so a selected class row opens nothing.
constexpr ui::ItemData kClassItem = -1;
}  // namespace

DeviceManagerWindow* DeviceManagerWindow::open(std::function<void()> closed) {
  auto* manager = new DeviceManagerWindow(std::move(closed));
  manager->window_ = ui::Window::create_dialog(kManagerTemplate, {}, *manager);
  // The dialog could not be made, so nothing else owns the manager yet and it is freed here.
  if (manager->window_ == nullptr) {
    delete manager;
    return nullptr;
  }
  manager->refresh();
  manager->window_->show(true);
  return manager;
}

void DeviceManagerWindow::refresh() {
  const DeviceList list = read_device_list();
  window_->tree_clear(kIdDeviceTree);
  // Cleared along with the tree, so a row's item data, which is its push index, matches both
  // vectors.
  instances_.clear();
  device_numbers_.clear();
  ui::TreeItem first_board = nullptr;
  for (const ClassView& group : list.classes) {
    const ui::TreeItem class_item = window_->tree_append(kIdDeviceTree, nullptr, class_label(group.info), kClassItem);
    for (const BoardView& board : group.boards) {
      const auto index = static_cast<ui::ItemData>(instances_.size());
      instances_.push_back(board.device.instance_id);
      device_numbers_.push_back(board.device.device_number);
      const ui::TreeItem item = window_->tree_append(kIdDeviceTree, class_item, board_label(board), index);
      // The first board of the first class that has any is selected, so Properties and Test panels
      // act on something right away.
      if (first_board == nullptr) first_board = item;
    }
    window_->tree_expand(kIdDeviceTree, class_item);
  }
  if (first_board != nullptr) window_->tree_select(kIdDeviceTree, first_board);
  std::string message = list.problem;
  // A read problem takes precedence; only a successful read that finds no boards gets this
  // sentence.
  if (message.empty() && instances_.empty()) message = "The kernel host runs no boards.";
  window_->set_text(kIdListMessage, message);
  window_->enable(kIdProperties, !instances_.empty());
  window_->enable(kIdTestPanels, !instances_.empty());
}

void DeviceManagerWindow::open_selected() {
  const std::optional<ui::ItemData> selected = window_->tree_selection_data(kIdDeviceTree);
  if (!selected || *selected < 0 || static_cast<std::size_t>(*selected) >= instances_.size()) return;
  const std::string& instance = instances_[static_cast<std::size_t>(*selected)];
  // There is one properties window per instance id, and a repeat request raises it instead of
  // opening another.
  if (const auto open = properties_.find(instance); open != properties_.end()) {
    open->second->raise();
    return;
  }
  std::string problem;
  PropertiesWindow* properties = PropertiesWindow::open(
      instance,
      [this, instance] {
        // The instance is captured by value, so the right map entry is erased even after refresh
        // has rebuilt instances_.
        properties_.erase(instance);
        refresh();  // a page may have changed what the tree shows
      },
      problem);
  if (properties == nullptr) {
    // Prefixed with the instance id because the message line is shared with the list's own status.
    window_->set_text(kIdListMessage, instance + ": " + problem);
    return;
  }
  properties_[instance] = properties;
}

void DeviceManagerWindow::open_test_panels() {
  const std::optional<ui::ItemData> selected = window_->tree_selection_data(kIdDeviceTree);
  if (!selected || *selected < 0 || static_cast<std::size_t>(*selected) >= device_numbers_.size()) return;
  const int number = device_numbers_[static_cast<std::size_t>(*selected)];
  if (const auto open = panels_.find(number); open != panels_.end()) {
    open->second->Raise();
    return;
  }
  std::string problem;
  // Unlike the properties window, closing a panel only drops it from the map and does not refresh
  // the tree.
  TestPanelWindow* panel = TestPanelWindow::open(number, [this, number] { panels_.erase(number); }, problem);
  if (panel == nullptr) {
    window_->set_text(kIdListMessage, problem);
    return;
  }
  panels_[number] = panel;
}

// As the properties windows it closes, it waits for a running modal dialog's end.
void DeviceManagerWindow::close() {
  if (closing_) return;
  // The deferred call re-enters close once the modal loops have ended. close_waiting_ keeps a
  // second request from queueing a second call.
  if (ui::modal_loop_running()) {
    if (!close_waiting_) ui::after_modal_loops([this] { close(); });
    close_waiting_ = true;
    return;
  }
  // Set before any window is closed, so a close re-entered from them returns at once.
  closing_ = true;
  for (const auto& [instance, properties] : properties_) {
    properties->forget_owner();  // it may outlive this window
    properties->close();
  }
  properties_.clear();
  for (const auto& [number, panel] : panels_) {
    panel->forget_owner();
    panel->close_panel();
  }
  panels_.clear();
  // on_destroyed follows and frees this object.
  window_->destroy();
}

void DeviceManagerWindow::on_command(int id, ui::Notification notification) {
  // Activating a tree row opens its properties like the Properties button does; every other
  // command needs a click.
  if (id == kIdDeviceTree && notification == ui::Notification::Activated) open_selected();
  if (notification != ui::Notification::Clicked) return;
  if (id == kIdProperties) open_selected();
  if (id == kIdTestPanels) open_test_panels();
  if (id == kIdRefresh) refresh();
  if (id == kIdClose) close();
}

void DeviceManagerWindow::on_close_request(int /*command_id*/) { close(); }

void DeviceManagerWindow::on_destroyed() {
  // Moved out first because delete this destroys the member. The callback runs after the object is
  // gone, so it must not touch it.
  const std::function<void()> closed = std::move(closed_);
  delete this;
  if (closed) closed();
}

}  // namespace zyn::devices
