#pragma once
// The identification window: switch value, the signature register that answers
// the complement of its previous answer, the kind register that names the
// window whose offset 0 was read last, and the hardware-information and
// firmware-version registers.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/board/board_config.h"
#include "platform/board/fault_set.h"
#include "platform/board/register_image.h"

namespace zyn::board {

class Identification {
 public:
  // Writes the constant registers into the image.
  Identification(RegisterImage& image, const BoardConfig& config);

  // The firmware the board runs from now on (at power-up and at a cold reset).
  void boot(std::uint32_t firmware_version);
  // A read covered offset 0 of `window`. Takes no lock of the board: a read of
  // the identification window's constant registers records it without one.
  void offset_zero_read(std::size_t window);
  // A read covered the signature or the kind register: puts the answer into the image.
  void signature_read(const FaultSet& faults);
  void kind_read(const FaultSet& faults);

 private:
  RegisterImage& image_;
  std::uint8_t next_signature_ = board_regs::ident::kSignatureA;
  std::atomic<std::size_t> last_window_read_{board_regs::kWindowCount};  // none yet
};

// The kind register's answer after a read of the identification window's own
// offset 0; the driver records nothing for it.
inline constexpr std::uint8_t kKindIdentification = 1;

}  // namespace zyn::board
