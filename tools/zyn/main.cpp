// zyn: the command-line tool of the TMQ-6608RX driver package. Board commands
// go through the library Zyn48io, loaded as a data-acquisition host loads it;
// `kernel`, `sim` and `reg` operate the platform around it.
//
// Exit status: 0 success; 1 a failure of the board, the library or the kernel
// host; 2 a command line zyn cannot act on (CLI11's parse errors included).
#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "result_names.h"
#include "tool_error.h"

namespace zyn::cli {

CLI::App* add_leaf(CLI::App& parent, const std::string& name, const std::string& description, Output& output) {
  CLI::App* command = parent.add_subcommand(name, description);
  command->add_flag("--json", output.json, "print the result as JSON (a failure too)");
  return command;
}

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

void print_json_error(const std::string& message, const std::optional<ZynResult>& result, int status) {
  Json error = Json::object().set("message", message).set("exit_status", status);
  if (result) error.set("result", result_name(*result)).set("value", result_value(*result));
  std::cout << Json::object().set("error", error).dump() << std::endl;
}

// The failure on stderr and, with --json, as one JSON object on stdout.
// A failure is told once: as one JSON object with --json, else as one line on stderr.
int report(bool json, const std::string& message, const std::optional<ZynResult>& result, int status) {
  if (json) {
    print_json_error(message, result, status);
    return status;
  }
  std::cerr << "zyn: " << message;
  if (result) std::cerr << ": " << describe_result(*result);
  std::cerr << "\n";
  return status;
}

// --json anywhere on the line: a command line that does not parse may still have asked for it.
bool asks_for_json(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--json") == 0) return true;
  return false;
}

}  // namespace

}  // namespace zyn::cli

int main(int argc, char** argv) {
  using namespace zyn::cli;
  CLI::App app{
      "zyn: try and use TMQ-6608RX boards from the command line.\n"
      "Board commands (list, info, di, do, watch, counter, prop, user-area, reset, settings, firmware, panel) drive the\n"
      "board through the library Zyn48io, loaded as a data-acquisition host loads it: the board key's DriverName\n"
      "in the system database, then DriverInitialize and the table's entry points. `kernel`, `sim` and `reg`\n"
      "operate the platform: the kernel host with its simulated boards, their stimulus and faults, the system database.\n"
      "A board is named by its device number (0) or its bus:slot (1:4).\n"
      "State lives in $ZYN_ROOT (default: /var/lib/zyn for root, ~/.local/state/zyn otherwise); the library\n"
      "is looked for in $ZYN_LIBRARY_PATH, beside zyn, then in the package's library folder.\n"
      "Every command takes --help and --json. Exit status: 0 success, 1 a failure of the board, the library or\n"
      "the kernel host, 2 a command line zyn cannot act on; a failure names its cause and the result code.\n"
      "See zyn(1) for every command, property and event."};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("zyn ") + ZYN_VERSION);
  Output output;
  add_board_commands(app, output);
  add_dio_commands(app, output);
  add_watch_command(app, output);
  add_counter_command(app, output);
  add_property_command(app, output);
  add_kernel_command(app, output);
  add_sim_command(app, output);
  add_reg_command(app, output);
  add_settings_command(app, output);
  add_firmware_command(app, output);
  add_panel_command(app, output);
  const bool json = asks_for_json(argc, argv);
  // A first word that is no command: CLI11 would only say that a command is missing.
  const auto names_command = [&](const CLI::App* command) { return command->check_name(argv[1]); };
  if (argc > 1 && argv[1][0] != '-' && app.get_subcommands(names_command).empty()) {
    return report(json, std::string("unknown command '") + argv[1] + "' (zyn --help lists the commands)", std::nullopt,
                  kUsageError);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version end here with status 0; every other parse error is a usage
    // error, told once: as JSON with --json, else as CLI11 words it.
    if (error.get_exit_code() == 0) return app.exit(error);
    if (json) {
      print_json_error(error.what(), std::nullopt, kUsageError);
    } else {
      app.exit(error);
    }
    return kUsageError;
  } catch (const UsageError& error) {
    return report(json, error.what(), std::nullopt, kUsageError);
  } catch (const ToolError& error) {
    return report(json, error.what(), error.result(), kFailure);
  } catch (const std::exception& error) {
    return report(json, error.what(), std::nullopt, kFailure);
  }
  return 0;
}
