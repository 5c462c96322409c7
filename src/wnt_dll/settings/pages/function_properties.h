#pragma once
// One function of the open device (digital I/O or counter) as the pages use
// it: property reads and writes through the library's own exports, nothing
// around them. The function handle belongs to the device and needs no closing.
#include <cstdint>
#include <span>

#include "wnt_dll/settings/update_mask.h"
#include "zyn48io.h"

namespace zyn::settings {

class FunctionProperties {
 public:
  FunctionProperties(ZynHandle device, std::uint32_t kind);

  // Zero-fills `buffer`, then reads the current value (ZynPropertyRead) or the
  // stored copy (ZynPropertyReadFromRegistry) into it.
  ZynResult read(std::uint32_t id, std::span<std::uint8_t> buffer, bool stored) const;
  // To the board, with the property-changed event for every open of the board.
  ZynResult write_board(std::uint32_t id, std::span<const std::uint8_t> data) const;
  // To the system database only.
  ZynResult write_stored(std::uint32_t id, std::span<const std::uint8_t> data) const;
  // The board write, then the stored write, each only when `mask` chooses it;
  // true when every write made succeeded.
  bool write_to(UpdateMask mask, std::uint32_t id, std::span<const std::uint8_t> data) const;

 private:
  ZynHandle function_ = nullptr;  // null when the device has no such function: every call fails
};

}  // namespace zyn::settings
