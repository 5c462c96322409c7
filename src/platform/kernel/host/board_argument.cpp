/*
 * Parses the board text used by "add", "switch=S,bus=B,slot=D[,function=F][,order=W:...]", into a
 * BoardConfig, and a board address "bus:slot[.function]" into a BoardAddress; to_string prints an
 * address back. Numbers are checked against PCI limits and the register window count. Each failure
 * throws std::invalid_argument with a message that names the field and the text it got.
 */
#include "platform/kernel/host/board_argument.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "common/board_registers.h"

namespace zyn::khost {

namespace {

// Keeps empty parts: "a,,b" gives {"a", "", "b"} and "" gives {""}. An empty field therefore
// reaches the name=value check and is rejected there.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The whole text must be a number no greater than limit. "4x", "-1" and "" are rejected, and "32"
// as a slot names the slot and its range in the message.
std::uint32_t number(std::string_view text, std::uint32_t limit, std::string_view what) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > limit) {
    throw std::invalid_argument(std::string(what) + " must be a number from 0 to " + std::to_string(limit) +
                                ", not '" + std::string(text) + "'");
  }
  return value;
}

// PCI limits: 256 buses, 32 devices, 8 functions.
constexpr std::uint32_t kMaxBus = 255;
constexpr std::uint32_t kMaxSlot = 31;
constexpr std::uint32_t kMaxFunction = 7;

}  // namespace

board::BoardConfig parse_board_argument(std::string_view text) {
  board::BoardConfig config;
  // Switch, bus and slot are required. Function is optional and otherwise keeps the value
  // BoardConfig starts with.
  bool has_switch = false, has_bus = false, has_slot = false;
  for (std::string_view field : split(text, ',')) {
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) {
      throw std::invalid_argument("board field '" + std::string(field) + "' is not name=value");
    }
    const std::string_view name = field.substr(0, equals);
    const std::string_view value = field.substr(equals + 1);
    if (name == "switch") {
      // The limit of 15 keeps the value inside the uint8_t it is cast to.
      config.switch_value = static_cast<std::uint8_t>(number(value, 15, "switch"));
      has_switch = true;
    } else if (name == "bus") {
      config.location.bus = number(value, kMaxBus, "bus");
      has_bus = true;
    } else if (name == "slot") {
      config.location.slot = number(value, kMaxSlot, "slot");
      has_slot = true;
    } else if (name == "function") {
      config.location.function = number(value, kMaxFunction, "function");
    } else if (name == "order") {
      std::vector<std::size_t> windows;
      for (std::string_view window : split(value, ':')) {
        windows.push_back(number(window, board_regs::kWindowCount - 1, "order window"));
      }
      // A sorted copy with exactly kWindowCount entries and no neighbours that are equal is a
      // permutation. With four windows, "2:0:3:1" passes, while "0:0:1:2" and "0:1:2" fail.
      std::vector<std::size_t> sorted = windows;
      std::sort(sorted.begin(), sorted.end());
      if (sorted.size() != board_regs::kWindowCount || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        throw std::invalid_argument("order must name every window 0.." + std::to_string(board_regs::kWindowCount - 1) +
                                    " once, not '" + std::string(value) + "'");
      }
      // The resource list is rebuilt in the order given, so window slot i holds the i-th number
      // named. A later order= field replaces an earlier one.
      config.resources.clear();
      for (std::size_t window : windows) config.resources.push_back(board::ResourceSlot::register_window(window));
    } else {
      throw std::invalid_argument("unknown board field '" + std::string(name) +
                                  "' (known: switch, bus, slot, function, order)");
    }
  }
  // Checked after the loop, so fields may come in any order; a repeated field keeps its last
  // value.
  if (!has_switch || !has_bus || !has_slot) {
    throw std::invalid_argument("a board needs switch=, bus= and slot=, as in switch=0,bus=1,slot=4");
  }
  const BoardAddress address = address_of(config);
  // switch=0,bus=1,slot=4 gives "PCI bus 1, device 4, function " followed by the function number.
  config.location.location_text = "PCI bus " + std::to_string(address.bus) + ", device " +
                                   std::to_string(address.slot) + ", function " + std::to_string(address.function);
  return config;
}

// "1:4" sets bus 1 and slot 4 and leaves the function at its default; "1:4.2" also sets function
// 2. "1:4." fails, because the function text is empty.
BoardAddress parse_board_address(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    throw std::invalid_argument("a board address is bus:slot[.function], not '" + std::string(text) + "'");
  }
  BoardAddress address;
  address.bus = number(text.substr(0, colon), kMaxBus, "bus");
  std::string_view rest = text.substr(colon + 1);
  const std::size_t dot = rest.find('.');
  address.slot = number(rest.substr(0, dot), kMaxSlot, "slot");
  if (dot != std::string_view::npos) address.function = number(rest.substr(dot + 1), kMaxFunction, "function");
  return address;
}

BoardAddress address_of(const board::BoardConfig& config) {
  return {config.location.bus, config.location.slot, config.location.function};
}

// Always prints the function, so {1, 4, 0} becomes "1:4.0", which parse_board_address reads back
// to the same address.
std::string to_string(const BoardAddress& address) {
  return std::to_string(address.bus) + ":" + std::to_string(address.slot) + "." + std::to_string(address.function);
}

}  // namespace zyn::khost
