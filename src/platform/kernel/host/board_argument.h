#pragma once
// Boards as the command line and the admin channel name them:
//   "switch=S,bus=B,slot=D[,function=F][,order=W:W:W:W]"
// where order lists the register windows (0..3) in the order the bus reports
// them (every window once; "order=1:0:2:3" swaps the first two), and a board's
// place on the bus as "B:D" or "B:D.F".
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/board/board_config.h"

namespace zyn::khost {

struct BoardAddress {
  std::uint32_t bus = 0;
  std::uint32_t slot = 0;
  std::uint32_t function = 0;
  friend bool operator==(const BoardAddress&, const BoardAddress&) = default;
};

// Throws std::invalid_argument naming what is wrong.
board::BoardConfig parse_board_argument(std::string_view text);
BoardAddress parse_board_address(std::string_view text);

BoardAddress address_of(const board::BoardConfig& config);
std::string to_string(const BoardAddress& address);

}  // namespace zyn::khost
