// zyn-devices: the device manager of the TMQ-6608RX driver package. It lists
// the boards the kernel host runs under their device class and opens a board's
// properties, where the library adds its "Device Configuration" page, and a
// board's test panels.
//
// Exit status: 0 when the window was closed; 1 when it could not open (no X
// display, no such board, no kernel host to ask); 2 for a command line it
// cannot act on.
#include <CLI/CLI.hpp>
#include <future>
#include <iostream>
#include <optional>

#include "device_list.h"
#include "device_manager_window.h"
#include "platform/ui/ui_thread.h"
#include "properties_window.h"
#include "test_panel_window.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

int fail(const std::string& message) {
  std::cerr << "zyn-devices: " << message << "\n";
  return kFailure;
}

// The instance identifier of the board with this device number; empty when none runs.
std::string instance_of_board(const zyn::devices::DeviceList& list, int number) {
  for (const zyn::devices::ClassView& group : list.classes)
    for (const zyn::devices::BoardView& board : group.boards)
      if (board.device.device_number == number) return board.device.instance_id;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "zyn-devices: the device manager of the TMQ-6608RX driver package (an X display is needed). It shows the "
      "boards the kernel host runs under their device class, with their location and, for a board that is not "
      "running, its state. Properties (or a double click) opens a board's properties: a General page and the "
      "\"Device Configuration\" page, whose \"Configure ...\" opens the board's settings dialog. Test Panels... opens "
      "a board's test panels: its DI inputs as lamps, its DO outputs as toggles, a DI interrupt with its snapshots, "
      "and its counters with their readings, live. The kernel host lists its devices only to the user that runs it.",
      "zyn-devices"};
  std::optional<int> board;
  app.add_option("--board", board, "open the properties of the board with device number N directly")
      ->option_text("N")
      ->check(CLI::Range(0, 1023));
  std::optional<int> panel;
  app.add_option("--panel", panel, "open the test panels of the board with device number N directly")
      ->option_text("N")
      ->check(CLI::Range(0, 1023))
      ->excludes("--board");
  app.set_version_flag("--version", ZYN_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version end with status 0; every other parse error is a command line it cannot act on.
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }

  std::string instance;
  if (board) {
    const zyn::devices::DeviceList list = zyn::devices::read_device_list();
    if (!list.problem.empty()) return fail(list.problem);
    instance = instance_of_board(list, *board);
    if (instance.empty())
      return fail("the kernel host runs no board with device number " + std::to_string(*board) +
                  " (zyn list shows the boards)");
  }
  if (panel) {
    const zyn::devices::DeviceList list = zyn::devices::read_device_list();
    if (!list.problem.empty()) return fail(list.problem);
    if (instance_of_board(list, *panel).empty())
      return fail("the kernel host runs no board with device number " + std::to_string(*panel) +
                  " (zyn list shows the boards)");
  }
  if (!zyn::ui::ui_available()) return fail("no window can open here: it needs an X display in DISPLAY");

  std::promise<void> closed;
  std::string problem;
  bool opened = false;
  const auto on_closed = [&closed] { closed.set_value(); };
  zyn::ui::call_on_ui_thread([&] {
    if (panel) {
      opened = zyn::devices::TestPanelWindow::open(*panel, on_closed, problem) != nullptr;
    } else if (board) {
      opened = zyn::devices::PropertiesWindow::open(instance, on_closed, problem) != nullptr;
    } else {
      opened = zyn::devices::DeviceManagerWindow::open(on_closed) != nullptr;
      if (!opened) problem = "the device manager window cannot be made";
    }
  });
  if (!opened) return fail(problem);
  closed.get_future().wait();
  return 0;
}
