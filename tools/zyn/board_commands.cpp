// zyn list, info, reset, user-area: the board as a whole.
#include <algorithm>
#include <array>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "board_name.h"
#include "board_session.h"
#include "commands.h"
#include "kernel_host_control.h"
#include "platform/kernel/host/admin_client.h"
#include "platform/state_dir.h"
#include "property_value.h"
#include "result_names.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

constexpr std::uint32_t kTmq6608rxProductId = 2067;
// The size of the buffer that a read fills, and the most that a write accepts.
constexpr std::size_t kUserAreaBytes = 28;

// Only this product id gets a model name; any other id prints as "product" followed by its id in
// four hex digits.
std::string model_name(std::uint32_t product_id) {
  return product_id == kTmq6608rxProductId ? "TMQ-6608RX" : "product " + hex_word(product_id, 4);
}

// Reads the named device property, stores its JSON form in `row` under `key`, and returns its text
// form for the table.
std::string property_text(BoardSession& board, std::string_view name, Json& row, const std::string& key) {
  const PropertyValue value = read_property(board, find_property(name, ObjectKind::Device), false);
  row.set(key, value.json);
  return value.text;
}

// The firmware the board runs, as the library's firmware update reads it.
std::string firmware_version(const BoardSession& board) {
  const auto check = HostLibrary::require(board.entries().firmware_check, "ZynFirmwareCheck");
  ZynFirmwareCheckResult result{};
  // Passes null as the second argument and uses only device_version from the result.
  cli::check(check(board.device(), nullptr, &result), "reading the firmware version");
  return result.device_version;
}

struct ListRow {
  int number = 0;
  // The cells follow the same order as the table headings in list_boards.
  std::array<std::string, 6> cells;  // model, switch, location, firmware, driver, description
};

// Gives each registered device number one row, in both the JSON and the table. A board that cannot
// be read still gets a row, described from the kernel host's view when that host is running.
void list_boards(const Output& output) {
  Json boards = Json::array();
  std::vector<ListRow> rows;
  for (const int number : registered_device_numbers()) {
    Json row = Json::object();
    row.set("device", number);
    ListRow line{number, {}};
    try {
      BoardSession board(number, Access::ReadOnly);
      const PropertyValue product = read_property(board, find_property("product-id", ObjectKind::Device), false);
      const std::uint32_t product_id =
          product.bytes.size() >= 4 ? std::uint32_t{product.bytes[0]} | std::uint32_t{product.bytes[1]} << 8 : 0u;
      line.cells[0] = model_name(product_id);
      row.set("model", line.cells[0]);
      line.cells[1] = property_text(board, "board-id", row, "switch");
      // Keeps the switch text only up to its first space; text with no space is kept whole.
      line.cells[1] = line.cells[1].substr(0, line.cells[1].find(' '));
      line.cells[2] = property_text(board, "location", row, "location");
      line.cells[3] = firmware_version(board);
      row.set("firmware", line.cells[3]);
      line.cells[4] = property_text(board, "driver-version", row, "driver");
      line.cells[5] = property_text(board, "description", row, "description");
      row.set("state", "ready");
    } catch (const ToolError& error) {
      // Without a running kernel host, the error is rethrown and ends the whole listing.
      if (!kernel_host_running()) throw;
      const std::optional<khost::AdminDevice> hosted = hosted_board(number);
      if (hosted && hosted->state != "started") {
        // The location is the hosted address up to its first dot, or the whole address if it has
        // no dot.
        const std::string address = hosted->address.substr(0, hosted->address.find('.'));
        line.cells = {"-", "-", address, "-", "-", hosted->state};
        if (hosted->state == "stopped")
          line.cells[5] += " (zyn kernel board restart " + std::to_string(number) + " starts it again)";
        if (!hosted->start_failure.empty()) line.cells[5] += ": " + hosted->start_failure;
        row.set("state", hosted->state).set("location", address).set("error", hosted->start_failure);
      } else {
        const std::string elsewhere = kernel_host_elsewhere();
        // A board that is not hosted, or that is started yet unreadable, gets the
        // kernel_host_elsewhere text if that is not empty, and otherwise the error's message.
        const std::string why = elsewhere.empty() ? error.what() : elsewhere;
        line.cells = {"-", "-", "-", "-", "-", "not available: " + why};
        row.set("state", "not available").set("error", why);
      }
    }
    rows.push_back(line);
    boards.push(std::move(row));
  }
  output.emit(Json::object().set("boards", boards), [&](std::ostream& out) {
    if (rows.empty()) {
      out << "No boards in the system database.\n";
      return;
    }
    const std::array<std::string, 6> heads{"MODEL", "SWITCH", "LOCATION", "FIRMWARE", "DRIVER", "DESCRIPTION"};
    std::array<std::size_t, 6> widths{};
    // Each column is as wide as its heading or its longest cell, whichever is wider: "MODEL" is 5
    // wide, but a "TMQ-6608RX" cell makes that column 10 wide.
    for (std::size_t c = 0; c < widths.size(); ++c) {
      widths[c] = heads[c].size();
      for (const ListRow& row : rows) widths[c] = std::max(widths[c], row.cells[c].size());
    }
    // The device column is a fixed 5 wide; std::left stays set for the cells that follow.
    out << std::left << std::setw(5) << "DEV";
    for (std::size_t c = 0; c < heads.size(); ++c) out << "  " << std::setw(static_cast<int>(widths[c])) << heads[c];
    out << "\n";
    for (const ListRow& row : rows) {
      out << std::left << std::setw(5) << row.number;
      for (std::size_t c = 0; c < heads.size(); ++c)
        out << "  " << std::setw(static_cast<int>(widths[c])) << row.cells[c];
      out << "\n";
    }
  });
}

// Walks the property catalog once for each of the three object kinds; a property that cannot be
// read shows its error, and the rest are still read.
void show_info(int number, const Output& output) {
  BoardSession board(number, Access::ReadOnly);
  Json sections = Json::object();
  std::ostringstream text;
  text << "Board " << number << " (" << board.library().driver_name() << ", " << board.library().file() << ")\n";
  for (const ObjectKind object : {ObjectKind::Device, ObjectKind::Dio, ObjectKind::Counter}) {
    Json section = Json::object();
    bool any = false;
    for (const PropertyInfo& info : property_catalog()) {
      if (info.object != object) continue;
      // A heading appears only for kinds that have at least one catalog entry.
      if (!any) text << "\n" << object_name(object) << " properties:\n";
      any = true;
      Json entry = Json::object().set("id", info.id);
      std::string shown;
      try {
        const PropertyValue value = read_property(board, info, false);
        entry.set("value", value.json);
        shown = value.text;
      } catch (const ToolError& error) {
        // Uses the result's name when the error carries a result, and otherwise the error's
        // message.
        entry.set("error", error.result() ? result_name(*error.result()) : error.what());
        shown = "(" + (error.result() ? result_name(*error.result()) : std::string(error.what())) + ")";
      }
      // Name and id are padded together to 40 columns so that the values line up.
      text << "  " << std::left << std::setw(40) << (std::string(info.name) + " [" + std::to_string(info.id) + "]")
           << shown << "\n";
      section.set(std::string(info.name), std::move(entry));
    }
    if (any) sections.set(std::string(object_name(object)), std::move(section));
  }
  output.emit(Json::object().set("device", number).set("properties", sections),
              [&](std::ostream& out) { out << text.str(); });
}

void reset_board(int number, bool reload, const Output& output) {
  BoardSession board(number, Access::Control);
  // The reload flag is passed as 1 or 0.
  check(HostLibrary::require(board.entries().device_reset, "ZynDeviceReset")(board.device(), reload ? 1u : 0u),
        "board " + std::to_string(number) + ": reset");
  output.emit(Json::object().set("device", number).set("reset", true).set("reload", reload), [&](std::ostream& out) {
    out << "Board " << number << " reset" << (reload ? ", stored settings restored" : "") << ".\n";
  });
}

Json user_area_json(std::uint32_t tag, const std::array<std::uint8_t, kUserAreaBytes>& data, std::string& text) {
  Json bytes = Json::array();
  for (const std::uint8_t byte : data) bytes.push(Json(std::uint32_t{byte}));
  // The text ends where the data does: at a zero or at erased flash.
  const auto end = std::find_if(data.begin(), data.end(), [](std::uint8_t byte) { return byte == 0 || byte == 0xFF; });
  text.assign(data.begin(), end);
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  // If any byte is outside printable ASCII, the text is empty: the JSON text is "" and the text
  // output leaves out its text line.
  if (!printable) text.clear();
  return Json::object().set("tag", tag).set("bytes", bytes).set("text", text);
}

void user_area(int number, const std::string& action, const std::string& tag_text,
               const std::vector<std::string>& data_words, bool hex, const Output& output) {
  // The tag is parsed before the action is looked at, and accepts any 32-bit value.
  const auto tag = static_cast<std::uint32_t>(parse_unsigned(tag_text, 0xFFFFFFFF, "tag"));
  if (action == "read") {
    if (!data_words.empty()) throw UsageError("user-area read takes no data");
    BoardSession board(number, Access::ReadOnly);
    std::array<std::uint8_t, kUserAreaBytes> data{};
    const ZynResult result = HostLibrary::require(board.entries().device_read_user_area, "ZynDeviceReadUserArea")(
        board.device(), tag, kUserAreaBytes, data.data());
    // This result is turned into a message that no data carries the given tag.
    if (result == ZYN_RESULT_BOARD_REPLY_MISMATCH) {
      throw ToolError("board " + std::to_string(number) + ": the user area holds no data with tag " +
                          hex_word(tag, 8) + " (it was written with another tag, or never)",
                      result);
    }
    check(result, "board " + std::to_string(number) + ": reading the user area");
    std::string text;
    const Json json = user_area_json(tag, data, text).set("device", number);
    output.emit(json, [&](std::ostream& out) {
      out << "User area of board " << number << ", tag " << hex_word(tag, 8) << ":\n  " << hex_bytes(data) << "\n";
      if (!text.empty()) out << "  text: \"" << text << "\"\n";
    });
    return;
  }
  std::vector<std::uint8_t> data;
  if (hex) {
    // With --hex, every listed item must be at most 0xFF.
    for (const std::string& item : split_list(data_words))
      data.push_back(static_cast<std::uint8_t>(parse_unsigned(item, 0xFF, "data byte")));
  } else {
    std::string joined;
    // Without --hex, words are joined with single spaces, so `hello   world` given as two words is
    // stored as the 11 bytes of "hello world".
    for (const std::string& word : data_words) joined += (joined.empty() ? "" : " ") + word;
    data.assign(joined.begin(), joined.end());
  }
  // Too much data is refused before the board is opened; exactly 28 bytes, or none at all, get
  // through.
  if (data.size() > kUserAreaBytes) {
    throw UsageError("the user area holds at most " + std::to_string(kUserAreaBytes) + " bytes, not " +
                     std::to_string(data.size()));
  }
  BoardSession board(number, Access::Control);
  const ZynResult written = HostLibrary::require(board.entries().device_write_user_area, "ZynDeviceWriteUserArea")(
      board.device(), tag, static_cast<std::uint32_t>(data.size()), data.data());
  // This result is turned into the explanation about the last downloaded firmware image.
  if (written == ZYN_RESULT_VALUE_NOT_ALLOWED) {
    throw ToolError("board " + std::to_string(number) +
                        ": the user area was not written: the firmware image of the last download (2 MiB or more, "
                        "from flash offset 0) covers it, and writing it would break that image at the next cold "
                        "restart; download an image under 2 MiB first to use the user area",
                    written);
  }
  check(written, "board " + std::to_string(number) + ": writing the user area");
  output.emit(Json::object().set("device", number).set("tag", tag).set("written", static_cast<std::uint32_t>(data.size())),
              [&](std::ostream& out) {
                out << "Wrote " << data.size() << " bytes with tag " << hex_word(tag, 8) << " to the user area of board "
                    << number << ".\n";
              });
}

}  // namespace

// Option values live in shared_ptrs that the callbacks capture, so they outlive this function;
// `output` is captured by reference, so it must outlive the app's run.
void add_board_commands(CLI::App& app, Output& output) {
  auto* list = add_leaf(app, "list",
                        "list every board: device number, model, switch, location, firmware and driver versions, "
                        "description",
                        output);
  list->callback([&output] { list_boards(output); });

  auto info_board = std::make_shared<std::string>();
  auto* info = add_leaf(app, "info", "show all properties of a board", output);
  info->add_option("BOARD", *info_board, kBoardHelp)->required();
  info->callback([&output, info_board] { show_info(board_number(*info_board), output); });

  struct ResetOptions {
    std::string board;
    bool reload = false;
  };
  auto reset_options = std::make_shared<ResetOptions>();
  auto* reset = add_leaf(app, "reset", "reset a board's functions: snapshots stopped, counters reset", output);
  reset->add_option("BOARD", reset_options->board, kBoardHelp)->required();
  reset->add_flag("--reload", reset_options->reload, "then restore the stored settings to the board");
  reset->callback([&output, reset_options] { reset_board(board_number(reset_options->board), reset_options->reload, output); });

  struct UserAreaOptions {
    std::string board;
    std::string action;
    std::string tag;
    std::vector<std::string> data;
    bool hex = false;
  };
  auto area_options = std::make_shared<UserAreaOptions>();
  auto* area = add_leaf(app, "user-area", "read or write the board's tagged user area in its flash (28 bytes)", output);
  area->add_option("BOARD", area_options->board, kBoardHelp)->required();
  // IsMember limits ACTION to read or write, so user_area sees no other action.
  area->add_option("ACTION", area_options->action, "read or write")->required()->check(CLI::IsMember({"read", "write"}));
  area->add_option("TAG", area_options->tag, "the 32-bit tag (decimal or 0x...)")->required();
  area->add_option("DATA", area_options->data, "write: the data, as text (or bytes with --hex)");
  area->add_flag("--hex", area_options->hex, "DATA are byte values: 0x01 2 0xFF or 1,2,255");
  area->callback([&output, area_options] {
    const UserAreaOptions& o = *area_options;
    user_area(board_number(o.board), o.action, o.tag, o.data, o.hex, output);
  });
}

}  // namespace zyn::cli
