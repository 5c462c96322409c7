// zyn di, zyn do: the board's digital input and output ports.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "board_name.h"
#include "board_session.h"
#include "commands.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// A run of ports given as its first port and how many ports follow it. When no range is given,
// range_of uses {0, ports}, which covers every port the board has.
struct PortRange {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};

// Ports the board does not have are a command line zyn cannot act on.
void check_ports(std::uint32_t start, std::uint32_t count, std::uint32_t ports) {
  // A count of zero is refused before the range test, so the range test never has to handle an
  // empty run.
  if (count == 0) throw UsageError("port count: give at least one port");
  // The right-hand test runs only when start < ports, so `ports - start` cannot wrap. The message
  // widens start to 64 bits so that start + count - 1 cannot overflow. Example: 4 ports, start 2,
  // count 3 gives 3 > 2, refused as ports 2 to 4.
  if (start >= ports || count > ports - start)
    throw UsageError("the board has " + std::to_string(ports) + " ports, 0 to " + std::to_string(ports - 1) +
                     ": ports " + std::to_string(start) + " to " + std::to_string(std::uint64_t{start} + count - 1) +
                     " are not all there");
}

PortRange range_of(const std::vector<std::string>& words, std::uint32_t ports, const char* usage) {
  // Either no words or exactly two are accepted. One word, or three or more, is a usage error.
  if (words.size() == 1 || words.size() > 2) throw UsageError(std::string("give both START and COUNT: ") + usage);
  if (words.empty()) return {0, ports};
  // Each word is bounded to 0xFFFFFFFF, so the cast to 32 bits keeps its value. check_ports then
  // refuses any range the board lacks.
  const PortRange range{static_cast<std::uint32_t>(parse_unsigned(words[0], 0xFFFFFFFF, "start port")),
                        static_cast<std::uint32_t>(parse_unsigned(words[1], 0xFFFFFFFF, "port count"))};
  check_ports(range.start, range.count, ports);
  return range;
}

Json ports_json(int number, const char* kind, const PortRange& range, std::uint32_t ports,
                const std::vector<std::uint8_t>& values, bool adjusted) {
  Json list = Json::array();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The port shown is start + i taken modulo the board's ports, so it stays within 0..ports-1.
    // Zero ports maps to 0 instead of dividing by zero.
    const std::uint32_t port = ports == 0 ? 0 : static_cast<std::uint32_t>((range.start + i) % ports);
    list.push(Json::object().set("port", port).set("value", std::uint32_t{values[i]}));
  }
  // "adjusted" is the flag returned by check for the library call, and it is reported alongside
  // the values.
  return Json::object().set("device", number).set("kind", kind).set("ports", list).set("adjusted", adjusted);
}

void print_ports(std::ostream& out, const char* label, const PortRange& range, std::uint32_t ports,
                 const std::vector<std::uint8_t>& values, bool adjusted) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint32_t port = ports == 0 ? 0 : static_cast<std::uint32_t>((range.start + i) % ports);
    out << label << " port " << port << ": " << hex_byte(values[i]) << "  " << bits_of(values[i]) << "\n";
  }
  if (adjusted) out << "(the range was adjusted to the board's " << ports << " ports)\n";
}

// Room for any range the library reads: it cuts a count above the board's ports.
constexpr std::size_t kPortBufferBytes = 256;

// The values the library delivered for a range: a count above the ports was cut.
void keep_delivered(std::vector<std::uint8_t>& values, const PortRange& range, std::uint32_t ports) {
  // The buffer was sized to kPortBufferBytes before the read. Here it shrinks to the count, or to
  // the board's ports when the count is larger. Example: a count of 10 on an 8-port board keeps 8
  // values.
  values.resize(std::min(range.count, ports));
}

// The port count is read first because both the default range and range_of's checks depend on it.
// DI only needs read access.
void read_di(int number, const std::vector<std::string>& words, const Output& output) {
  BoardSession board(number, Access::ReadOnly);
  const std::uint32_t ports = board.di_ports();
  const PortRange range = range_of(words, ports, "di BOARD [START COUNT]");
  std::vector<std::uint8_t> values(kPortBufferBytes);
  // require looks up the library entry point by its name. check throws when the call fails, and
  // otherwise its result becomes the adjusted flag.
  const bool adjusted =
      check(HostLibrary::require(board.entries().di_read_ports, "ZynDiReadPorts")(board.dio(), range.start, range.count,
                                                                                  values.data()),
            "board " + std::to_string(number) + ": reading DI ports");
  keep_delivered(values, range, ports);
  output.emit(ports_json(number, "di", range, ports, values, adjusted),
              [&](std::ostream& out) { print_ports(out, "DI", range, ports, values, adjusted); });
}

// readback, write and bit all finish here, so each action prints what the ports drive afterwards.
// It is given the port count rather than reading it again.
void read_back(BoardSession& board, const PortRange& range, std::uint32_t ports, const Output& output) {
  std::vector<std::uint8_t> values(kPortBufferBytes);
  const bool adjusted = check(HostLibrary::require(board.entries().do_read_back_ports, "ZynDoReadBackPorts")(
                                  board.dio(), range.start, range.count, values.data()),
                              "board " + std::to_string(board.number()) + ": reading back DO ports");
  keep_delivered(values, range, ports);
  output.emit(ports_json(board.number(), "do", range, ports, values, adjusted),
              [&](std::ostream& out) { print_ports(out, "DO", range, ports, values, adjusted); });
}

// board holds the text as typed. number is filled in from it by the callback. words holds
// everything after ACTION, read according to the action.
struct DoOptions {
  std::string board;
  int number = 0;
  std::string action;
  std::vector<std::string> words;
};

void do_command(const DoOptions& options, const Output& output) {
  const std::string board_text = "board " + std::to_string(options.number);
  // Readback changes nothing, so it opens the board read-only.
  if (options.action == "readback") {
    BoardSession board(options.number, Access::ReadOnly);
    const std::uint32_t ports = board.do_ports();
    read_back(board, range_of(options.words, ports, "do BOARD readback [START COUNT]"), ports, output);
    return;
  }
  if (options.action == "write") {
    // write needs a start port and at least one value word.
    if (options.words.size() < 2) throw UsageError("usage: do BOARD write START VALUE...");
    const auto start = static_cast<std::uint32_t>(parse_unsigned(options.words[0], 0xFFFFFFFF, "start port"));
    std::vector<std::uint8_t> values;
    // The words after START go through split_list. Each resulting item must fit in one byte
    // (0..0xFF).
    for (const std::string& item : split_list({options.words.begin() + 1, options.words.end()}))
      values.push_back(static_cast<std::uint8_t>(parse_unsigned(item, 0xFF, "port value")));
    // Everything is parsed before the board is opened with control access, so a bad value fails
    // without taking control.
    BoardSession board(options.number, Access::Control);
    // The count is the number of values. An empty list is refused here as a zero count.
    check_ports(start, static_cast<std::uint32_t>(values.size()), board.do_ports());
    check(HostLibrary::require(board.entries().do_write_ports, "ZynDoWritePorts")(
              board.dio(), start, static_cast<std::uint32_t>(values.size()), values.data()),
          board_text + ": writing DO ports");
    // Exactly the ports just written are read back.
    read_back(board, {start, static_cast<std::uint32_t>(values.size())}, board.do_ports(), output);
    return;
  }
  // Only bit reaches this point, because IsMember limits ACTION to write, bit or readback.
  if (options.words.size() != 3) throw UsageError("usage: do BOARD bit PORT BIT 0|1");
  const auto port = static_cast<std::uint32_t>(parse_unsigned(options.words[0], 0xFFFFFFFF, "port"));
  const auto bit = static_cast<std::uint32_t>(parse_unsigned(options.words[1], 0xFFFFFFFF, "bit"));
  // level is bounded to 1, so only 0 and 1 pass.
  const auto level = static_cast<std::uint32_t>(parse_unsigned(options.words[2], 1, "level"));
  BoardSession board(options.number, Access::Control);
  // The port is checked against the board's DO ports before the bit is checked.
  check_ports(port, 1, board.do_ports());
  if (bit > 7) throw UsageError("bit: a port has bits 0 to 7");
  check(HostLibrary::require(board.entries().dio_write_do_bit, "ZynDioWriteDoBit")(board.dio(), port, bit, level),
        board_text + ": writing DO bit");
  read_back(board, {port, 1}, board.do_ports(), output);
}

}  // namespace

// Each option struct is held by a shared_ptr that its callback captures, so it outlives this
// function. output is captured by reference and must outlive the app's parsing.
void add_dio_commands(CLI::App& app, Output& output) {
  struct DiOptions {
    std::string board;
    std::vector<std::string> words;
  };
  auto di_options = std::make_shared<DiOptions>();
  CLI::App* di = add_leaf(app, "di",
                          "read DI ports (all when no range is given), inverted by the board's DI inversion mask",
                          output);
  di->add_option("BOARD", di_options->board, kBoardHelp)->required();
  di->add_option("RANGE", di_options->words, "START COUNT: the ports to read");
  di->callback([&output, di_options] { read_di(board_number(di_options->board), di_options->words, output); });

  auto do_options = std::make_shared<DoOptions>();
  CLI::App* do_command_app = add_leaf(
      app, "do",
      "DO ports: `write START VALUE...` sets ports, `bit PORT BIT 0|1` sets one output, `readback [START COUNT]` "
      "reads what the ports drive. Writes need control of the board.",
      output);
  do_command_app->add_option("BOARD", do_options->board, kBoardHelp)->required();
  do_command_app->add_option("ACTION", do_options->action, "write, bit or readback")
      ->required()
      ->check(CLI::IsMember({"write", "bit", "readback"}));
  do_command_app->add_option("ARGS", do_options->words, "the action's arguments");
  do_command_app->callback([&output, do_options] {
    // The parsed options are copied so that number can be set on the copy before do_command runs.
    DoOptions options = *do_options;
    options.number = board_number(options.board);
    do_command(options, output);
  });
}

}  // namespace zyn::cli
