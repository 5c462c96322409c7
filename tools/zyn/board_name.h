#pragma once
// How a command names a board: by its device number ("0") or by where it sits
// on its bus ("1:4", bus 1 slot 4; "1:4.0" with the function). Every command
// that takes a board takes either form.
#include <optional>
#include <string>
#include <string_view>

namespace zyn::cli {

struct BoardName {
  std::string text;                   // as the user gave it
  std::optional<int> device_number;   // "7"
  unsigned bus = 0;                   // "B:S[.F]"
  unsigned slot = 0;
  std::optional<unsigned> function;

  bool is_address() const { return !device_number.has_value(); }
};

// Throws UsageError for anything that is neither form.
BoardName parse_board_name(std::string_view text);

// The device number of the board: given, or the one whose key in the system
// database records the bus and slot. Throws ToolError when no board sits there.
int device_number_of(const BoardName& board);

// parse_board_name, then device_number_of.
int board_number(std::string_view text);

// What the help of a board argument says.
inline constexpr const char* kBoardHelp = "the board: its device number, or its bus:slot";

}  // namespace zyn::cli
