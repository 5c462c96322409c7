/*
 * Runs the flash mailbox as a small state machine. command_written snapshots the registers and
 * starts a busy period. advance completes the command once done_at_ has passed, and the finish
 * steps move data between the window and the FlashStore. status_ is the sole source of the status
 * bits; publish_status copies it to offset 0, which a command write overwrites.
 */
#include "platform/board/flash_mailbox.h"

#include <algorithm>

#include "common/board_registers.h"
#include "platform/board/firmware_image.h"

namespace zyn::board {

namespace flash = board_regs::flash;

namespace {

bool touches_user_area(std::uint32_t address, std::size_t length) {
  // True when [address, address + length) overlaps the user area. The end is summed in 64 bits so
  // it cannot wrap.
  return address < flash::kUserArea + flash::kUserAreaSize && std::uint64_t{address} + length > flash::kUserArea;
}

}  // namespace

FlashMailbox::FlashMailbox(RegisterImage& window, FlashStore& store, Nanoseconds write_busy, Nanoseconds read_busy)
    : window_(window), store_(store), write_busy_(write_busy), read_busy_(read_busy) {
  publish_status();
}

void FlashMailbox::publish_status() { window_.store32(flash::kStatus, status_); }

void FlashMailbox::command_written(Nanoseconds now, FaultSet& faults) {
  const std::uint32_t command = window_.load32(flash::kCommand);
  // A command arriving while one is pending, or an unknown command, only restores the status that
  // the command write clobbered.
  if (pending_ != Operation::None || (command != flash::kCmdWrite && command != flash::kCmdRead)) {
    publish_status();
    return;
  }
  address_ = window_.load32(flash::kAddress);
  length_ = window_.load32(flash::kLength);
  if (command == flash::kCmdWrite) {
    const bool fits = length_ <= flash::kDataSize && std::uint64_t{address_} + length_ <= flash::kFlashSize;
    // An oversized or out-of-flash write copies no data and is refused through write_accepted_.
    data_.assign(fits ? length_ : 0, 0);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < data_.size(); ++i) {
      data_[i] = window_.load8(flash::kData + i);
      sum += data_[i];
    }
    write_accepted_ = fits && sum == window_.load32(flash::kChecksum);
    // The fault spends one count on each write, even a write that would have failed anyway.
    if (faults.flash_failing_writes > 0) {
      --faults.flash_failing_writes;
      write_accepted_ = false;
    }
    pending_ = Operation::Write;
    done_at_ = now + write_busy_;
    status_ = flash::kStatusBusy;
  } else {
    pending_ = Operation::Read;
    done_at_ = now + read_busy_;
    // A read keeps the write-ok bit of the last write.
    status_ = (status_ & flash::kStatusWriteOk) | flash::kStatusBusy;
  }
  publish_status();
}

void FlashMailbox::advance(Nanoseconds now, const FaultSet& faults) {
  // With flash_never_ready set, the command never completes and the busy bit stays set.
  if (pending_ == Operation::None || faults.flash_never_ready || now < done_at_) return;
  if (pending_ == Operation::Write) {
    finish_write();
  } else {
    finish_read();
  }
  pending_ = Operation::None;
  publish_status();
}

void FlashMailbox::finish_write() {
  const bool lasting = touches_user_area(address_, data_.size()) || image_finished(store_, address_, data_);
  const bool written =
      write_accepted_ && store_.write(address_, data_, lasting) && image_written(store_, address_, data_);
  status_ = written ? flash::kStatusWriteOk : 0;
}

void FlashMailbox::finish_read() {
  std::vector<std::uint8_t> bytes(std::min(length_, flash::kDataSize));
  store_.read(address_, bytes);
  for (std::uint32_t i = 0; i < bytes.size(); ++i) window_.store8(flash::kData + i, bytes[i]);
  status_ &= ~flash::kStatusBusy;
}

}  // namespace zyn::board
