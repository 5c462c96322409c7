#pragma once
// The subcommands of zyn, each group added to the command line by one function.
#include <CLI/CLI.hpp>

#include "output.h"

namespace zyn::cli {

// A subcommand that prints a result: it takes --json like every other.
CLI::App* add_leaf(CLI::App& parent, const std::string& name, const std::string& description, Output& output);

// A count or a number of seconds given on the command line: decimal digits only
// (CLI11 would take "-1" for the largest unsigned number).
inline const CLI::Validator kWholeNumber(
    [](const std::string& text) -> std::string {
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "'" + text + "' is not a whole number 0 or more";
      return {};
    },
    "WHOLE NUMBER");

void add_board_commands(CLI::App& app, Output& output);    // list, info, reset, user-area
void add_property_command(CLI::App& app, Output& output);  // prop
void add_dio_commands(CLI::App& app, Output& output);      // di, do
void add_watch_command(CLI::App& app, Output& output);     // watch
void add_counter_command(CLI::App& app, Output& output);   // counter
void add_kernel_command(CLI::App& app, Output& output);    // kernel
void add_sim_command(CLI::App& app, Output& output);       // sim
void add_reg_command(CLI::App& app, Output& output);       // reg
void add_settings_command(CLI::App& app, Output& output);  // settings
void add_firmware_command(CLI::App& app, Output& output);  // firmware
void add_panel_command(CLI::App& app, Output& output);     // panel

}  // namespace zyn::cli
