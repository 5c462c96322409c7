// zyn-reg: looks into the system database.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <string>

#include "platform/registry/database.h"
#include "platform/registry/inspect.h"
#include "platform/state_dir.h"

int main(int argc, char** argv) {
  CLI::App app{"Looks into the system database of the board platform.\n"
               "Paths are local-machine paths such as SYSTEM\\CurrentControlSet\\Services\\KORVEX;\n"
               "\"/\" may stand for \"\\\", and an empty path is the hive root."};
  // Exactly one subcommand is required, so falling through to export at the end is reached only
  // when export was given.
  app.require_subcommand(1);
  std::string root;
  app.add_option("--root", root, "state directory holding the database (default: $ZYN_ROOT, else the platform's)");

  // One path variable serves all three subcommands; when list or export gets none it stays empty,
  // which names the hive root.
  std::string path;
  auto* list = app.add_subcommand("list", "list the subkeys of a key");
  list->add_option("PATH", path, "key path (default: the hive root)");
  auto* show = app.add_subcommand("show", "show the values of a key");
  show->add_option("PATH", path, "key path")->required();
  auto* exported = app.add_subcommand("export", "write a key and all its subkeys as registry-file text");
  exported->add_option("PATH", path, "key path (default: the hive root)");

  CLI11_PARSE(app, argc, argv);

  try {
    const std::filesystem::path directory = root.empty() ? zyn::platform::state_directory() : std::filesystem::path(root);
    // Checked first because the Database constructor would otherwise create a new, empty database
    // file in the directory.
    if (!std::filesystem::exists(directory / zyn::reg::Database::kFileName)) {
      std::cerr << "no system database in " << directory.string() << "\n";
      return 1;
    }
    zyn::reg::Database db(directory);
    if (list->parsed()) return zyn::reg::list_keys(db, path, std::cout, std::cerr);
    if (show->parsed()) return zyn::reg::show_values(db, path, std::cout, std::cerr);
    return zyn::reg::export_tree(db, path, std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
