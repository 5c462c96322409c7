#pragma once
// The interrupt status registers of window 1: latched sources, acknowledged by
// writing 1 bits, and the level line that is raised while any bit is latched.
// The interrupt-storm fault latches its bits again after each acknowledge; the
// spurious-interrupt fault raises the line with nothing latched until the next
// status read.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/board_registers.h"
#include "platform/board/register_image.h"

namespace zyn::board {

class InterruptStatus {
 public:
  explicit InterruptStatus(RegisterImage& io);

  void latch(std::size_t reg, std::uint32_t bits);
  void acknowledge(std::size_t reg, std::uint32_t bits);
  void status_read();  // also rewrites the image, whatever a client scribbled there

  void start_storm(std::uint32_t bits, std::uint32_t repeats);
  void stop_storm();
  void raise_spurious();
  void drop_spurious();

  bool line_asserted() const;
  std::uint32_t latched(std::size_t reg) const { return latched_[reg]; }

 private:
  void publish();

  RegisterImage& io_;
  std::array<std::uint32_t, board_regs::io::kIntStatusRegisters> latched_{};
  std::uint32_t storm_bits_ = 0;
  std::uint32_t storm_repeats_left_ = 0;
  bool storm_endless_ = false;
  bool spurious_ = false;
};

}  // namespace zyn::board
