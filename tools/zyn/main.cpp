// zyn: the command-line tool of the TMQ-6608RX driver package. Board commands
// go through the library Zyn48io, loaded as a data-acquisition host loads it;
// `kernel`, `sim` and `reg` operate the platform around it.
#include <CLI/CLI.hpp>
#include <iostream>

#include "commands.h"
#include "result_names.h"
#include "tool_error.h"

namespace zyn::cli {

CLI::App* add_leaf(CLI::App& parent, const std::string& name, const std::string& description, Output& output) {
  CLI::App* command = parent.add_subcommand(name, description);
  command->add_flag("--json", output.json, "print the result as JSON");
  return command;
}

namespace {

int report(const Output& output, const std::string& message, const std::optional<ZynResult>& result) {
  std::cerr << "zyn: " << message;
  if (result) std::cerr << ": " << describe_result(*result);
  std::cerr << "\n";
  if (output.json) {
    Json error = Json::object().set("message", message);
    if (result) error.set("result", result_name(*result)).set("value", result_value(*result));
    std::cout << Json::object().set("error", error).dump() << std::endl;
  }
  return 1;
}

}  // namespace

}  // namespace zyn::cli

int main(int argc, char** argv) {
  using namespace zyn::cli;
  CLI::App app{
      "zyn: try and use TMQ-6608RX boards from the command line.\n"
      "Board commands (list, info, di, do, watch, counter, prop, user-area, reset, settings) drive the board through the\n"
      "library Zyn48io, loaded as a data-acquisition host loads it: the board key's DriverName in the system\n"
      "database, then DriverInitialize and the table's entry points. `kernel`, `sim` and `reg` operate the\n"
      "platform: the kernel host with its simulated boards, their stimulus and faults, the system database.\n"
      "State lives in $ZYN_ROOT (default: /var/lib/zyn for root, ~/.local/state/zyn otherwise); the library\n"
      "is looked for in $ZYN_LIBRARY_PATH, beside zyn, then where the package installs it.\n"
      "Every command takes --help and --json; a failure ends with a non-zero status and names the result code."};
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  } catch (const UsageError& error) {
    std::cerr << "zyn: " << error.what() << "\n";
    return 2;
  } catch (const ToolError& error) {
    return report(output, error.what(), error.result());
  } catch (const std::exception& error) {
    return report(output, error.what(), std::nullopt);
  }
  return 0;
}
