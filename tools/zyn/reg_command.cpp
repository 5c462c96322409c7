// zyn reg: the system database, with the inspection views of zyn-reg.
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "commands.h"
#include "kernel_host_control.h"
#include "platform/registry/database.h"
#include "platform/registry/inspect.h"
#include "platform/state_dir.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// Checking for the file first gives an error that names the state directory instead of leaving the
// failure to the Database constructor.
std::unique_ptr<reg::Database> open_database() {
  const std::filesystem::path directory = platform::state_directory();
  if (!std::filesystem::exists(directory / reg::Database::kFileName)) {
    throw ToolError("no system database in " + directory.string());
  }
  return std::make_unique<reg::Database>(directory);
}

// A local-machine path as open_machine_key takes it.
std::u16string machine_path(const std::string& path) {
  // Slashes become backslashes, and a leading "\REGISTRY\MACHINE" or "HKEY_LOCAL_MACHINE" is cut
  // along with the backslash after it. Trailing backslashes go too, so
  // "HKEY_LOCAL_MACHINE/SYSTEM/Foo/" becomes "SYSTEM\Foo" and an empty path stays empty for the
  // hive root. The prefix match is case-sensitive.
  std::string text = path;
  for (char& c : text)
    if (c == '/') c = '\\';
  for (const std::string prefix : {"\\REGISTRY\\MACHINE", "HKEY_LOCAL_MACHINE"}) {
    if (text.compare(0, prefix.size(), prefix) == 0) {
      text.erase(0, prefix.size());
      if (!text.empty() && text[0] == '\\') text.erase(0, 1);
    }
  }
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return to_utf16(text);
}

reg::Key open_key(reg::Database& db, const std::string& path) {
  reg::Key key;
  // Any result other than success is reported as a missing key.
  if (db.open_machine_key(machine_path(path), key) != win::kSuccess) throw ToolError("no key " + path);
  return key;
}

Json value_json(const reg::Value& value) {
  Json json = Json::object().set("name", to_utf8(value.name)).set("type", value.type);
  const std::span<const std::byte> data(value.data);
  // The text or number form is used only when its decoding succeeds. Any other type, or data that
  // does not decode, falls through to the raw bytes, one number from 0 to 255 each.
  if (value.type == reg::kText) {
    if (const auto text = reg::text_from_data(data)) return json.set("text", to_utf8(*text));
  }
  if (value.type == reg::kNumber) {
    if (const auto number = reg::number_from_data(data)) return json.set("number", *number);
  }
  Json bytes = Json::array();
  for (const std::byte byte : value.data) bytes.push(Json(std::uint32_t{std::to_integer<std::uint8_t>(byte)}));
  return json.set("bytes", bytes);
}

// Runs one of the shared inspection views; its failure line becomes the error.
std::string inspect(int (*view)(reg::Database&, std::string_view, std::ostream&, std::ostream&), reg::Database& db,
                    const std::string& path) {
  std::ostringstream out;
  std::ostringstream err;
  // A nonzero return makes the view's error stream, minus trailing newlines, the ToolError
  // message; on success that stream is discarded and the captured output is returned.
  if (view(db, path, out, err) != 0) {
    std::string message = err.str();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw ToolError(message);
  }
  return out.str();
}

void list(const std::string& path, const Output& output) {
  const auto db = open_database();
  // The view runs first, so its message is the one reported for a bad path. The key is then opened
  // again for the JSON list, and both forms are built whichever output is chosen.
  const std::string text = inspect(&reg::list_keys, *db, path);
  std::vector<std::u16string> names;
  db->subkeys(open_key(*db, path), names);
  Json keys = Json::array();
  for (const std::u16string& name : names) keys.push(Json(to_utf8(name)));
  output.emit(Json::object().set("path", path).set("keys", keys), [&](std::ostream& out) { out << text; });
}

void show(const std::string& path, const Output& output) {
  const auto db = open_database();
  const std::string text = inspect(&reg::show_values, *db, path);
  std::vector<reg::Value> values;
  db->values(open_key(*db, path), values);
  Json items = Json::array();
  for (const reg::Value& value : values) items.push(value_json(value));
  output.emit(Json::object().set("path", path).set("values", items), [&](std::ostream& out) { out << text; });
}

void export_tree(const std::string& path, const Output& output) {
  const auto db = open_database();
  const std::string text = inspect(&reg::export_tree, *db, path);
  output.emit(Json::object().set("path", path).set("text", text), [&](std::ostream& out) { out << text; });
}

}  // namespace

void add_reg_command(CLI::App& app, Output& output) {
  CLI::App* reg = app.add_subcommand(
      "reg",
      "look into the system database of $ZYN_ROOT. Paths are local-machine paths such as\n"
      "SYSTEM\\CurrentControlSet\\Services\\KORVEX; \"/\" may stand for \"\\\", and an empty path is the hive root.");
  reg->require_subcommand(1);
  // One string serves all three leaves, which works because require_subcommand(1) lets exactly one
  // run. The shared_ptr keeps the string alive for the callbacks after this function returns.
  auto path = std::make_shared<std::string>();
  CLI::App* list_command = add_leaf(*reg, "list", "list the subkeys of a key", output);
  list_command->add_option("PATH", *path, "key path (default: the hive root)");
  list_command->callback([&output, path] { list(*path, output); });
  CLI::App* show_command = add_leaf(*reg, "show", "show the values of a key", output);
  show_command->add_option("PATH", *path, "key path")->required();
  show_command->callback([&output, path] { show(*path, output); });
  CLI::App* export_command =
      add_leaf(*reg, "export", "write a key and all its subkeys as registry-file text", output);
  export_command->add_option("PATH", *path, "key path (default: the hive root)");
  export_command->callback([&output, path] { export_tree(*path, output); });
}

}  // namespace zyn::cli
