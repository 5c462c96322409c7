/*
 * Holds the latched bits of each status register and rewrites all of them into the image after
 * each change. The storm fault latches its bits in register 0 again on each acknowledge that
 * clears them, counting down its repeats. The spurious flag asserts the line with nothing latched.
 */
#include "platform/board/interrupt_status.h"

namespace zyn::board {

InterruptStatus::InterruptStatus(RegisterImage& io) : io_(io) { publish(); }

void InterruptStatus::latch(std::size_t reg, std::uint32_t bits) {
  latched_[reg] |= bits;
  publish();
}

void InterruptStatus::acknowledge(std::size_t reg, std::uint32_t bits) {
  latched_[reg] &= ~bits;
  const bool storm_hit = reg == 0 && (bits & storm_bits_) != 0;
  if (storm_hit && (storm_endless_ || storm_repeats_left_ > 0)) {
    latched_[0] |= storm_bits_;
    // With repeats 2, the first acknowledge latches the bits again and leaves 1. The second
    // latches them again and clears storm_bits_, so the third acknowledge leaves them clear.
    if (!storm_endless_ && --storm_repeats_left_ == 0) storm_bits_ = 0;
  }
  publish();
}

void InterruptStatus::status_read() {
  spurious_ = false;
  publish();
}

void InterruptStatus::start_storm(std::uint32_t bits, std::uint32_t repeats) {
  storm_bits_ = bits;
  storm_endless_ = repeats == 0;
  storm_repeats_left_ = repeats;
  latch(0, bits);
}

void InterruptStatus::stop_storm() {
  storm_bits_ = 0;
  storm_endless_ = false;
  storm_repeats_left_ = 0;
}

void InterruptStatus::raise_spurious() { spurious_ = true; }
void InterruptStatus::drop_spurious() { spurious_ = false; }

bool InterruptStatus::line_asserted() const {
  if (spurious_) return true;
  for (std::uint32_t bits : latched_)
    if (bits != 0) return true;
  return false;
}

void InterruptStatus::publish() {
  for (std::size_t r = 0; r < latched_.size(); ++r) io_.store32(board_regs::io::int_status(r), latched_[r]);
}

}  // namespace zyn::board
