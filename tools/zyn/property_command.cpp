// zyn prop: read and write properties by name or identifier.
#include <iostream>
#include <memory>
#include <sstream>

#include "board_name.h"
#include "board_session.h"
#include "commands.h"
#include "property_value.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// The parsed command line, filled in by CLI11 and read by run after parsing.
struct PropOptions {
  std::string board;
  // Either get or set, as the IsMember check at registration allows.
  std::string action;
  std::string property;
  // Every word after PROPERTY; encode_property turns them into the property's bytes.
  std::vector<std::string> values;
  // Empty when --object is not given, which leaves a name lookup open to every object and an
  // identifier lookup to the device.
  std::string object;
  bool stored = false;
  bool notify = false;
};

// Maps the --object word to its kind; any other word, the empty default included, leaves the
// object open.
PropertyInfo resolve(const PropOptions& options) {
  std::optional<ObjectKind> object;
  if (options.object == "device") object = ObjectKind::Device;
  if (options.object == "dio") object = ObjectKind::Dio;
  if (options.object == "counter") object = ObjectKind::Counter;
  return find_property(options.property, object);
}

// A property without a value of its own on the board is reached through its stored copy only.
void check_stored_access(const PropertyInfo& info, bool write, bool stored) {
  // With --stored the system database copy is used, so neither rule below applies.
  if (stored) return;
  const std::string name(info.name);
  if (info.access == PropertyAccess::Stored) {
    throw UsageError(name + " exists only as a stored setting (the board takes it when it starts), so it has no "
                            "value in effect to " + (write ? "set" : "get") + ": give --stored");
  }
  // Only the write is refused here; reading such a property from the board passes.
  if (write && info.access == PropertyAccess::StoredWrite) {
    throw UsageError(name + " is written to its stored copy only (a write to the board would change nothing): "
                            "give --stored");
  }
}

// A value shorter than the property's is refused with the number of values it takes.
void check_length(BoardSession& board, const PropertyInfo& info, const std::vector<std::uint8_t>& bytes, bool stored) {
  // Text has no fixed length to compare against.
  if (info.form == ValueForm::Text) return;
  std::size_t needed = 0;
  // The current value, on the board or in the stored copy as asked, gives the length the property
  // takes.
  try {
    needed = read_property(board, info, stored).bytes.size();
  } catch (const ToolError&) {
    return;  // nothing stored yet: the library judges the length
  }
  // Bytes and Channels count one byte per value, every other form four bytes per value in this
  // message.
  const std::size_t unit = info.form == ValueForm::Bytes || info.form == ValueForm::Channels ? 1 : 4;
  // A longer value passes; only one too short is refused. Example: a Bytes property that reads
  // back 6 bytes, given 1,0, fails with "takes 6 values (one per port); 2 given".
  if (bytes.size() >= needed) return;
  const std::string per = info.form == ValueForm::Channels ? " (one per channel)"
                          : info.form == ValueForm::Bytes  ? " (one per port)"
                                                           : "";
  throw UsageError(std::string(info.name) + " takes " + std::to_string(needed / unit) + " values" + per + "; " +
                   std::to_string(bytes.size() / unit) + " given");
}

// Checks the command line before the board is opened, so a usage error never opens a session; set
// then opens the board for control and get read-only.
void run(const PropOptions& options, const Output& output) {
  const PropertyInfo info = resolve(options);
  const bool write = options.action == "set";
  // get takes neither values nor --notify, and --notify is refused with --stored since it signals
  // a write to the board.
  if (!write && !options.values.empty()) throw UsageError("prop get takes no value");
  if (!write && options.notify) throw UsageError("--notify applies to `set`");
  if (options.stored && options.notify) throw UsageError("--notify applies to a write to the board, not --stored");
  check_stored_access(info, write, options.stored);
  const std::vector<std::uint8_t> bytes = write ? encode_property(info, options.values) : std::vector<std::uint8_t>{};
  const int number = board_number(options.board);
  BoardSession board(number, write ? Access::Control : Access::ReadOnly);
  if (write) {
    // The length check reads the current value through the session, so it runs after the board is
    // opened and before the write.
    check_length(board, info, bytes, options.stored);
    write_property(board, info, bytes, options.stored, options.notify);
  }
  // A stored write is read back from the system database; a board write shows
  // what was written, as some properties read their stored copy only.
  const PropertyValue value =
      write && !options.stored ? decode_property(info, bytes) : read_property(board, info, options.stored);
  // Carries the resolved name and identifier, so a lookup by number still reports the property's
  // name, and a lookup by name its identifier.
  const Json json = Json::object()
                        .set("device", number)
                        .set("object", std::string(object_name(info.object)))
                        .set("property", std::string(info.name))
                        .set("id", info.id)
                        .set("stored", options.stored)
                        .set("value", value.json);
  // Without --json this prints one line such as "name [id] (stored) set to: value".
  output.emit(json, [&](std::ostream& out) {
    out << info.name << " [" << info.id << "]" << (options.stored ? " (stored)" : "") << (write ? " set to" : "")
        << ": " << value.text << "\n";
  });
}

}  // namespace

void add_property_command(CLI::App& app, Output& output) {
  // Shared between the options bound here and the callback that runs after parsing.
  auto options = std::make_shared<PropOptions>();
  CLI::App* command = add_leaf(
      app, "prop",
      "read (get) or write (set) a property by name or identifier; values are numbers or lists (1,0 or 1 0),\n"
      "text for text properties. `get` shows the value in effect on the board; --stored reads or writes the\n"
      "stored copy in the system database instead (the board takes stored settings when it starts or is reset\n"
      "with --reload). An identifier that several objects answer needs --object.",
      output);
  command->add_option("BOARD", options->board, kBoardHelp)->required();
  command->add_option("ACTION", options->action, "get or set")->required()->check(CLI::IsMember({"get", "set"}));
  command->add_option("PROPERTY", options->property, "a property name or identifier")->required();
  command->add_option("VALUE", options->values, "set: the value");
  command->add_option("--object", options->object, "the object that answers an identifier: device, dio or counter")
      ->check(CLI::IsMember({"device", "dio", "counter"}));
  command->add_flag("--stored", options->stored,
                    "the stored copy in the system database instead of the value in effect on the board");
  command->add_flag("--notify", options->notify, "set: signal the property-changed event in every open of the board");
  command->footer(property_help());
  // output is captured by reference; it is main's Output, which lives until parsing and every
  // callback have ended.
  command->callback([&output, options] { run(*options, output); });
}

}  // namespace zyn::cli
