#pragma once
// A board's stable device number: found again by its switch value (or, with
// switch 0, by its bus and slot), or allocated as the lowest free number.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/nt_status.h"

namespace zyn::sys {

// Calls visit for every subkey of the root key, in order, until it clears
// `proceed`; then returns visit's status. kNoMoreEntries when the walk ended
// (an absent root key included); another failure of the walk returns its status.
using DeviceKeyVisitor = std::function<nt::Status(std::u16string_view name, bool& proceed)>;
nt::Status enumerate_device_keys(const DeviceKeyVisitor& visit);

// Set number to -1, then to the number of the matching key. Result: the
// enumeration's status (kNoMoreEntries when nothing matched).
nt::Status find_device_number_by_board_id(std::uint32_t product_id, std::uint32_t board_id, std::int32_t& number);
// Matches only keys with board id 0 whose board is not present.
nt::Status find_device_number_by_location(std::uint32_t product_id, std::uint32_t bus, std::uint32_t slot,
                                          std::int32_t& number);

// True when the MapEntry path of the number names an enabled device interface.
bool board_present(std::int32_t device_number);

// The lowest number 0..1023 without a key. ResultNoMemory without memory for
// the search; kNoMatch when all are taken.
nt::Status allocate_device_number(std::int32_t& number);

struct BoardLocation {
  std::uint32_t product_id = 0;
  std::uint32_t board_id = 0;
  std::uint32_t bus = 0;
  std::uint32_t slot = 0;
};

// Looks the board's number up and, for a new board, allocates one and creates
// its key, all under one driver-wide lock, so two boards starting at the same
// time never get the same number. is_new tells whether the number was allocated.
nt::Status assign_device_number(const BoardLocation& board, std::int32_t& number, bool& is_new);

}  // namespace zyn::sys
