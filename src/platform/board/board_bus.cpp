/*
 * Keeps the boards of one simulated bus, each at a distinct bus, device and function number, and
 * gives every added board its own physical address range. add refuses a taken location, fills in a
 * default location text, sets the board's physical base and moves the next base on by one span.
 * Each method takes the one mutex, so boards may be added, removed and looked up from several
 * threads. The raw pointers that find and boards hand out do not keep a board alive once remove
 * has passed it to a caller.
 */
#include "platform/board/board_bus.h"

#include <stdexcept>
#include <string>

#include "common/board_registers.h"

namespace zyn::board {

// One board's windows, placed kWindowSpacing apart from its base, must fit inside the span each
// board is given, or they would reach into the next board's range.
static_assert(kWindowSpacing * board_regs::kWindowCount <= kBoardAddressSpan);

namespace {

bool same_place(const kf::BusLocation& a, std::uint32_t bus, std::uint32_t slot, std::uint32_t function) {
  return a.bus == bus && a.slot == slot && a.function == function;
}

}  // namespace

BoardBus::BoardBus(BoardClock& clock) : clock_(clock), next_base_(kBusMemoryBase) {}

Board& BoardBus::add(BoardConfig config) {
  const std::scoped_lock lock(mutex_);
  const kf::BusLocation& at = config.location;
  for (const auto& board : boards_)
    if (same_place(board->location(), at.bus, at.slot, at.function))
      throw std::invalid_argument("bus " + std::to_string(at.bus) + " device " + std::to_string(at.slot) +
                                  " function " + std::to_string(at.function) + " already holds a board");
  if (config.location.location_text.empty())
    config.location.location_text = "PCI bus " + std::to_string(at.bus) + ", device " + std::to_string(at.slot) +
                                    ", function " + std::to_string(at.function);
  // Bases only grow: the first board gets 0xE0000000 and the second 0xE0100000, and a removed
  // board's range is not handed out again. If the Board constructor throws, next_base_ has not
  // moved yet.
  config.physical_base = next_base_;
  boards_.push_back(std::make_unique<Board>(std::move(config), clock_));
  next_base_ += kBoardAddressSpan;
  return *boards_.back();
}

std::unique_ptr<Board> BoardBus::remove(std::uint32_t bus, std::uint32_t slot, std::uint32_t function) {
  const std::scoped_lock lock(mutex_);
  for (auto it = boards_.begin(); it != boards_.end(); ++it) {
    if (same_place((*it)->location(), bus, slot, function)) {
      std::unique_ptr<Board> board = std::move(*it);
      boards_.erase(it);
      return board;
    }
  }
  return nullptr;
}

Board* BoardBus::find(std::uint32_t bus, std::uint32_t slot, std::uint32_t function) const {
  const std::scoped_lock lock(mutex_);
  for (const auto& board : boards_)
    if (same_place(board->location(), bus, slot, function)) return board.get();
  return nullptr;
}

std::vector<Board*> BoardBus::boards() const {
  const std::scoped_lock lock(mutex_);
  std::vector<Board*> list;
  for (const auto& board : boards_) list.push_back(board.get());
  return list;
}

}  // namespace zyn::board
