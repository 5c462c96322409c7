// zyn sim: the world around a simulated board, through the kernel host's admin
// channel: input levels and edges, counter inputs and wiring, faults.
#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string_view>

#include "commands.h"
#include "sim_target.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

struct SimVerb {
  const char* name;
  const char* description;
  // Unused slots are nullptr and come last; add_sim_command counts names up to the first nullptr.
  std::array<const char*, 3> arguments;  // names of the positional arguments after the board
};

// Each row becomes one `zyn sim` subcommand whose name is also the command word sent to the kernel
// host.
constexpr std::array kVerbs{
    SimVerb{"di", "drive a DI port's inputs to a byte value", {"PORT", "VALUE", nullptr}},
    SimVerb{"di-bit", "drive one DI input high (1) or low (0)", {"PORT", "BIT", "LEVEL"}},
    SimVerb{"pulse-di", "give one DI input COUNT pulses (away from its level and back)", {"PORT", "BIT", "COUNT"}},
    SimVerb{"pulse-train", "feed a counter's input a pulse train of HZ with DUTY (0 < DUTY < 1)",
            {"COUNTER", "HZ", "DUTY"}},
    SimVerb{"pulses", "feed a counter's input COUNT pulses at once", {"COUNTER", "COUNT", nullptr}},
    SimVerb{"counter-input", "hold a counter's input at a level (ends a pulse train or a wiring)",
            {"COUNTER", "LEVEL", nullptr}},
    SimVerb{"gate", "hold a counter's gate input at a level", {"COUNTER", "LEVEL", nullptr}},
    SimVerb{"wire", "wire counter FROM's timer output to counter TO's input", {"FROM", "TO", nullptr}},
    SimVerb{"read-di", "the level the board reports on a DI port", {"PORT", nullptr, nullptr}},
    SimVerb{"read-do", "the level the board drives on a DO port", {"PORT", nullptr, nullptr}},
    SimVerb{"clear-fault", "clear one fault", {"NAME", nullptr, nullptr}},
    SimVerb{"clear-faults", "clear every fault", {nullptr, nullptr, nullptr}},
};

struct SimOptions {
  std::string board;
  std::vector<std::string> arguments;
  // How many times the command is given, back to back on one connection.
  std::uint32_t repeat = 1;
};

// The kernel host takes decimal numbers: hexadecimal (0x..) and binary (0b..) are converted.
std::string decimal(const std::string& argument) {
  // Only an argument that starts with 0x or 0b and has something after the prefix is converted,
  // through parse_unsigned with a 32-bit limit, so "0x1F" is sent as "31". Anything else goes
  // unchanged, including a DUTY of 0.5 and "value=0x10" in a fault argument.
  const bool prefixed = argument.size() > 2 && argument[0] == '0' &&
                        (argument[1] == 'x' || argument[1] == 'X' || argument[1] == 'b' || argument[1] == 'B');
  return prefixed ? std::to_string(parse_unsigned(argument, 0xFFFFFFFF, "value")) : argument;
}

std::string run(const std::string& verb, const SimOptions& options) {
  const auto admin = connect_admin();
  // board_address turns BOARD into the address the kernel host expects, over the same admin
  // connection the command then uses.
  std::string line = verb + " " + board_address(*admin, options.board);
  for (const std::string& argument : options.arguments) line += " " + decimal(argument);
  try {
    std::string answer;
    // The line is built once and sent repeat times on one connection. Only the last answer is
    // kept, so the output reflects the final burst.
    for (std::uint32_t i = 0; i < options.repeat; ++i) answer = admin->command(line);
    return answer;
  } catch (const khost::AdminError& error) {
    // Only admin errors from sending the command are rewrapped with the verb; failures from
    // connecting or from board_address come from outside this try.
    throw ToolError("sim " + verb + ": " + error.what());
  }
}

void emit(const std::string& verb, const SimOptions& options, const std::string& answer, const Output& output) {
  Json arguments = Json::array();
  for (const std::string& argument : options.arguments) arguments.push(Json(argument));
  Json json = Json::object().set("board", options.board).set("command", verb).set("arguments", arguments);
  std::string value = answer;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  if (verb == "read-di" || verb == "read-do") {
    // The level of a port: a byte.
    const auto level = static_cast<std::uint8_t>(parse_unsigned(value, 0xFF, "the kernel host's answer"));
    json.set("value", std::uint32_t{level});
    output.emit(json, [&](std::ostream& out) {
      out << (verb == "read-di" ? "DI" : "DO") << " port " << options.arguments.at(0) << " of board " << options.board
          << " (" << (verb == "read-di" ? "board inputs" : "board outputs") << "): " << hex_byte(level) << "  "
          << bits_of(level) << "\n";
    });
    return;
  }
  // Other verbs echo the host's answer when there is one, and otherwise print a line restating the
  // command.
  if (!value.empty()) json.set("answer", value);
  output.emit(json, [&](std::ostream& out) {
    if (!value.empty()) {
      out << value << "\n";
      return;
    }
    out << "sim " << verb << " on board " << options.board;
    for (const std::string& argument : options.arguments) out << " " << argument;
    out << ": done\n";
  });
}

}  // namespace

void add_sim_command(CLI::App& app, Output& output) {
  CLI::App* sim = app.add_subcommand(
      "sim",
      "drive a simulated board through the kernel host: DI levels and edges, counter inputs, timer wiring, faults.\n"
      "BOARD is a device number or the board's bus:slot.");
  sim->require_subcommand(1);
  for (const SimVerb& verb : kVerbs) {
    // Each verb gets its own SimOptions, so values parsed for one subcommand never mix with
    // another's.
    auto options = std::make_shared<SimOptions>();
    CLI::App* command = add_leaf(*sim, verb.name, verb.description, output);
    command->add_option("BOARD", options->board, "device number or bus:slot")->required();
    std::size_t count = 0;
    std::string names;
    for (const char* argument : verb.arguments) {
      if (argument == nullptr) break;
      ++count;
      names += (names.empty() ? "" : " ") + std::string(argument);
    }
    if (count > 0) {
      // expected(count) makes CLI11 take exactly that many positional values, for example three
      // for di-bit. clear-faults, with none, gets no ARGS option at all.
      command->add_option("ARGS", options->arguments, names)->required()->expected(static_cast<int>(count));
    }
    if (std::string_view(verb.name) == "pulse-di") {
      command
          ->add_option("--repeat", options->repeat,
                       "give the pulses this many times, one burst after another as fast as the kernel host takes "
                       "them (each burst can raise one DI interrupt)")
          ->check(CLI::Range(1u, 100000000u))
          ->capture_default_str();
    }
    const std::string name = verb.name;
    // The verb name is copied into a std::string for the callback; output is captured by reference
    // and must outlive the parse.
    command->callback([&output, options, name] { emit(name, *options, run(name, *options), output); });
  }
  auto fault_options = std::make_shared<SimOptions>();
  CLI::App* fault = add_leaf(*sim, "fault",
                             "inject a fault: NAME [window=N] [value=N] [count=N]; NAME is flash-never-ready, "
                             "flash-fail-writes, window-missing, wrong-signature, wrong-kind, interrupt-storm or "
                             "spurious-interrupt",
                             output);
  fault->add_option("BOARD", fault_options->board, "device number or bus:slot")->required();
  // fault takes any number of arguments, since only NAME is fixed and the key=value pairs are
  // optional. They still pass through decimal, which leaves "window=N" untouched.
  fault->add_option("ARGS", fault_options->arguments, "NAME [window=N] [value=N] [count=N]")->required();
  fault->callback([&output, fault_options] { emit("fault", *fault_options, run("fault", *fault_options), output); });
}

}  // namespace zyn::cli
