#pragma once
// The simulated PCI bus: the set of boards it holds, each at its own bus,
// device and function number. Like a bus enumerator assigning address ranges,
// the bus places every board's register windows at addresses of its own
// choosing, so no two boards overlap.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/board/board.h"

namespace zyn::board {

class BoardBus {
 public:
  explicit BoardBus(BoardClock& clock);

  // Throws std::invalid_argument when the location is taken or the
  // configuration is refused by the board.
  Board& add(BoardConfig config);
  // Takes a board off the bus; the caller decides when it is destroyed.
  // Null when no board sits there.
  std::unique_ptr<Board> remove(std::uint32_t bus, std::uint32_t slot, std::uint32_t function = 0);

  Board* find(std::uint32_t bus, std::uint32_t slot, std::uint32_t function = 0) const;
  std::vector<Board*> boards() const;  // in the order they were added

 private:
  BoardClock& clock_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Board>> boards_;
  std::uint64_t next_base_;
};

// Boards are placed from here on, one board per kBoardAddressSpan.
inline constexpr std::uint64_t kBusMemoryBase = 0xE0000000;
inline constexpr std::uint64_t kBoardAddressSpan = 0x100000;

}  // namespace zyn::board
