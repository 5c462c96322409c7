// zyn panel: opens a board's test panels, the window of the device manager
// zyn-devices (zyn itself links no window system): zyn names the board, finds
// zyn-devices beside it (installed) or in the build tree, and becomes it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "board_name.h"
#include "commands.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// Looks for a runnable zyn-devices first in the running zyn's own folder, then at
// ZYN_DEVICES_FROM_BUILT_ZYN relative to that folder; the first candidate that access() reports as
// executable wins.
std::filesystem::path device_manager_program() {
  std::error_code error;
  // /proc/self/exe links to the running program, so its parent is zyn's own folder wherever zyn
  // was started from; this needs Linux's /proc.
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  if (error) throw ToolError("cannot find zyn's own folder: " + error.message());
  for (const std::filesystem::path& candidate :
       {folder / "zyn-devices", (folder / ZYN_DEVICES_FROM_BUILT_ZYN).lexically_normal()})
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  throw ToolError("cannot find the device manager zyn-devices beside zyn; it opens the test panels");
}

// Never returns normally: on success execv replaces this process with zyn-devices, so the command
// ends when the window closes. The board name is resolved before the search, so a bad name fails
// first.
[[noreturn]] void open_panels(const std::string& board) {
  const int number = board_number(board);
  const std::filesystem::path program = device_manager_program();
  const std::string number_text = std::to_string(number);
  // argv[0] is the plain program name, and the board goes over as its device number, whatever form
  // the user gave.
  const char* arguments[] = {"zyn-devices", "--panel", number_text.c_str(), nullptr};
  ::execv(program.c_str(), const_cast<char* const*>(arguments));
  // Reached only when execv fails; errno still holds its reason.
  throw ToolError("cannot start " + program.string() + ": " + std::strerror(errno));
}

}  // namespace

void add_panel_command(CLI::App& app, Output& output) {
  // Shared so the option bound here and the callback, which runs after this function has returned,
  // see the same string.
  auto board = std::make_shared<std::string>();
  CLI::App* command = add_leaf(
      app, "panel",
      "open the board's test panels (an X display is needed): its DI inputs as lamps with their hex value and a "
      "strip chart, its DO outputs as toggles with their read-back value, a DI interrupt, status change or pattern "
      "match armed with a snapshot of the DI ports and logged (saved as CSV), and its counters started with their "
      "live readings. The panels take control of the board when no other process holds it and give it back when "
      "they close; the window is the device manager's (zyn-devices --panel N). Ends when the window closes.",
      output);
  command->add_option("BOARD", *board, kBoardHelp)->required();
  // A ToolError thrown here reaches main, which reports it with exit status 1.
  command->callback([board] { open_panels(*board); });
}

}  // namespace zyn::cli
