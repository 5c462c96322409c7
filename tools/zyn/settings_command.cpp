// zyn settings: the board's settings dialog, as a host opens it through the
// library's ZynDeviceShowConfigDlgBox, for a user who has no host program.
#include <iostream>
#include <memory>

#include "board_name.h"
#include "board_session.h"
#include "commands.h"
#include "tool_error.h"
#include "window_watch.h"

namespace zyn::cli {

namespace {

// The board with control, or for reading only when another process controls it
// (the dialog then comes in its read-only form).
std::unique_ptr<BoardSession> open_board(int number) {
  // Control access is tried first. Only the result saying another process holds control falls back
  // to a read-only session, after a note on standard error; every other failure is rethrown
  // unchanged.
  try {
    return std::make_unique<BoardSession>(number, Access::Control);
  } catch (const ToolError& error) {
    if (error.result() != ZYN_RESULT_CONTROL_ACCESS_TAKEN) throw;
    std::cerr << "zyn: board " << number << ": another process controls the board; the settings are shown read-only\n";
    return std::make_unique<BoardSession>(number, Access::ReadOnly);
  }
}

void show_settings(int number, bool modeless, bool stored, const Output& output) {
  const std::unique_ptr<BoardSession> board = open_board(number);
  const auto show = HostLibrary::require(board->entries().device_show_config_dlg_box, "ZynDeviceShowConfigDlgBox");
  const int32_t value_source = stored ? ZYN_VALUE_SOURCE_STORED : 0;
  const auto failures = HostLibrary::require(board->entries().settings_apply_failures, "ZynSettingsApplyFailures");
  // The library's count of failed applies is read before the dialog opens; a different count
  // afterwards means OK could not apply some page while the dialog was up.
  const std::uint32_t failures_before = failures();
  ZynWindow window = 0;
  // The fifth argument is 1 for modal and 0 for modeless; only the modeless form needs window,
  // which the wait below watches.
  const ZynResult result = show(board->device(), 0, nullptr, value_source, modeless ? 0u : 1u, &window);
  // This result gets its own message before the general check, which would only name the result.
  if (result == ZYN_RESULT_FUNCTION_NOT_SUPPORTED)
    throw ToolError("board " + std::to_string(number) +
                        ": the settings dialog cannot open here (it needs an X display in DISPLAY and the module "
                        "libZyn48ioSettings.so beside the library)",
                    result);
  check(result, "board " + std::to_string(number) + ": the settings dialog");
  // A modeless dialog is watched until it is destroyed, so the failure count below is compared
  // only after it has closed.
  if (modeless && !wait_until_destroyed(window))
    throw ToolError("cannot reach the X display to watch the dialog");
  if (failures() != failures_before)
    throw ToolError("board " + std::to_string(number) +
                    ": OK could not apply every page (\"Update device failed!\"): the board or the system database "
                    "kept some of its old settings");
  output.emit(Json::object().set("board", number).set("closed", true),
              [&](std::ostream& out) { out << "The settings dialog of board " << number << " closed.\n"; });
}

}  // namespace

void add_settings_command(CLI::App& app, Output& output) {
  auto* settings = add_leaf(
      app, "settings",
      "open the board's settings dialog (an X display is needed): the device, digital input/output, counter and "
      "firmware pages; OK writes the visited pages to the board and/or the system database as the two check boxes "
      "choose (zyn then ends with status 1 when OK could not apply every page). A board that another process controls "
      "opens read-only.",
      output);
  auto board = std::make_shared<std::string>();
  auto modeless = std::make_shared<bool>(false);
  auto stored = std::make_shared<bool>(false);
  // The shared_ptrs keep the option storage alive for the callback, which runs after this function
  // returns; BOARD is turned into a number only then.
  settings->add_option("BOARD", *board, kBoardHelp)->required();
  settings->add_flag("--modeless", *modeless,
                     "open it as a modeless dialog box (zyn waits until it is closed) instead of a modal one");
  settings->add_flag("--stored", *stored,
                     "show the interrupt settings stored in the system database instead of the board's current ones");
  settings->callback([board, modeless, stored, &output] {
    show_settings(board_number(*board), *modeless, *stored, output);
  });
}

}  // namespace zyn::cli
