/*
 * Turns a board argument into a BoardName and resolves it to a device number. Text without a colon
 * is a device number up to 1023. Otherwise it holds a bus (up to 255), a slot (up to 31) and an
 * optional function after a dot (up to 7). A bus:slot resolves to the first registered device
 * whose database key records the same BusNumber and SlotNumber.
 */
#include "board_name.h"

#include <array>
#include <cstring>

#include "host_library.h"
#include "platform/user/registry.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

constexpr std::uint32_t kNumberType = 4;
constexpr int kHighestDeviceNumber = 1023;

[[noreturn]] void not_a_board(std::string_view text) {
  throw UsageError("'" + std::string(text) + "' names no board: give a device number (0) or a bus:slot (1:4)");
}

// Accepts one to five decimal digits only, so stoul never throws or overflows before the limit
// check. An empty part, as in "1:", or a sign is refused, and the message quotes the whole
// argument.
unsigned part(std::string_view text, unsigned limit, std::string_view whole) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || text.size() > 5)
    not_a_board(whole);
  const unsigned value = static_cast<unsigned>(std::stoul(std::string(text)));
  if (value > limit) not_a_board(whole);
  return value;
}

// A failed query, another value type or a length other than four bytes gives nullopt, which
// compares unequal to every bus and slot, so such a key never matches.
std::optional<std::uint32_t> number_value(const user::RegistryKey& key, std::u16string_view name) {
  std::array<std::byte, 4> data{};
  user::ValueInfo info;
  if (key.query_value(name, data, info) != win::kSuccess || info.type != kNumberType || info.length != 4)
    return std::nullopt;
  std::uint32_t value = 0;
  std::memcpy(&value, data.data(), sizeof value);
  return value;
}

}  // namespace

BoardName parse_board_name(std::string_view text) {
  BoardName board{std::string(text), std::nullopt, 0, 0, std::nullopt};
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    board.device_number = static_cast<int>(part(text, kHighestDeviceNumber, text));
    return board;
  }
  std::string_view rest = text.substr(colon + 1);
  // Only the text after the colon is searched for the dot: "1:4.2" gives function 2 and leaves
  // slot text "4". A second colon stays in the slot text and fails its digit check.
  if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
    board.function = part(rest.substr(dot + 1), 7, text);
    rest = rest.substr(0, dot);
  }
  board.bus = part(text.substr(0, colon), 255, text);
  board.slot = part(rest, 31, text);
  return board;
}

int device_number_of(const BoardName& board) {
  if (board.device_number) return *board.device_number;
  for (const int number : registered_device_numbers()) {
    user::RegistryKey key;
    if (user::RegistryKey::open(device_key_path(number), key) != win::kSuccess) continue;
    if (number_value(key, u"BusNumber") == board.bus && number_value(key, u"SlotNumber") == board.slot) return number;
  }
  throw ToolError("no board at bus " + std::to_string(board.bus) + " slot " + std::to_string(board.slot) +
                      " in the system database",
                  ZYN_RESULT_DEVICE_NOT_FOUND);
}

int board_number(std::string_view text) { return device_number_of(parse_board_name(text)); }

}  // namespace zyn::cli
