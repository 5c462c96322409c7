#pragma once
// The faults a board shows at present.
#include <array>
#include <cstdint>
#include <optional>

#include "common/board_registers.h"

namespace zyn::board {

struct FaultSet {
  bool flash_never_ready = false;
  std::uint32_t flash_failing_writes = 0;
  std::array<bool, board_regs::kWindowCount> window_missing{};
  std::optional<std::uint8_t> signature;
  std::array<std::optional<std::uint8_t>, board_regs::kWindowCount> kind{};
};

}  // namespace zyn::board
