// zyn prop: read and write properties by name or identifier.
#include <iostream>
#include <memory>
#include <sstream>

#include "board_session.h"
#include "commands.h"
#include "property_value.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

struct PropOptions {
  int number = 0;
  std::string action;
  std::string property;
  std::vector<std::string> values;
  std::string object;
  bool stored = false;
  bool notify = false;
};

PropertyInfo resolve(const PropOptions& options) {
  std::optional<ObjectKind> object;
  if (options.object == "device") object = ObjectKind::Device;
  if (options.object == "dio") object = ObjectKind::Dio;
  if (options.object == "counter") object = ObjectKind::Counter;
  if (const auto info = find_property(options.property, object)) return *info;
  if (!options.property.empty() && std::isdigit(static_cast<unsigned char>(options.property[0]))) {
    // An identifier the tool has no name for: its value as bytes.
    const auto id = static_cast<std::uint32_t>(parse_unsigned(options.property, 0xFFFFFFFF, "property"));
    return PropertyInfo{"property", id, object.value_or(ObjectKind::Device), ValueForm::Bytes, true, ""};
  }
  throw UsageError("unknown property '" + options.property + "' (see `zyn prop --help` for the names)");
}

void run(const PropOptions& options, const Output& output) {
  const PropertyInfo info = resolve(options);
  const bool write = options.action == "set";
  if (!write && !options.values.empty()) throw UsageError("prop get takes no value");
  if (!write && options.notify) throw UsageError("--notify applies to `set`");
  const std::vector<std::uint8_t> bytes = write ? encode_property(info, options.values) : std::vector<std::uint8_t>{};
  BoardSession board(options.number, write ? Access::Control : Access::ReadOnly);
  if (write) write_property(board, info, bytes, options.stored, options.notify);
  // A stored write is read back from the system database; a board write shows
  // what was written, as some properties read their stored copy only.
  const PropertyValue value =
      write && !options.stored ? decode_property(info, bytes) : read_property(board, info, options.stored);
  const Json json = Json::object()
                        .set("device", options.number)
                        .set("object", std::string(object_name(info.object)))
                        .set("property", std::string(info.name))
                        .set("id", info.id)
                        .set("stored", options.stored)
                        .set("value", value.json);
  output.emit(json, [&](std::ostream& out) {
    out << info.name << " [" << info.id << "]" << (options.stored ? " (stored)" : "") << (write ? " set to" : "")
        << ": " << value.text << "\n";
  });
}

std::string property_names() {
  std::ostringstream text;
  text << "Properties (NAME [ID] object):\n";
  for (const PropertyInfo& info : property_catalog()) {
    text << "  " << info.name << " [" << info.id << "] " << object_name(info.object)
         << (info.writable ? ", writable" : "") << ": " << info.summary << "\n";
  }
  return text.str();
}

}  // namespace

void add_property_command(CLI::App& app, Output& output) {
  auto options = std::make_shared<PropOptions>();
  CLI::App* command = add_leaf(
      app, "prop",
      "read (get) or write (set) a property by name or identifier; values are numbers or lists (1,0 or 1 0),\n"
      "text for text properties. --stored reads or writes the stored copy in the system database.",
      output);
  command->add_option("N", options->number, "device number")->required();
  command->add_option("ACTION", options->action, "get or set")->required()->check(CLI::IsMember({"get", "set"}));
  command->add_option("PROPERTY", options->property, "a property name or identifier")->required();
  command->add_option("VALUE", options->values, "set: the value");
  command->add_option("--object", options->object, "the object that answers an identifier: device, dio or counter")
      ->check(CLI::IsMember({"device", "dio", "counter"}));
  command->add_flag("--stored", options->stored, "the stored copy instead of the board's current value");
  command->add_flag("--notify", options->notify, "set: signal the property-changed event in every open of the board");
  command->footer(property_names());
  command->callback([&output, options] { run(*options, output); });
}

}  // namespace zyn::cli
