#pragma once
// The flash mailbox of window 3. Writing the command register with the write
// command takes the address, length, checksum and data registers and keeps the
// mailbox busy for the write time; then the flash holds the data and status
// bit 7 is set, but only when the checksum equals the 32-bit sum of the data
// bytes and the range lies inside the flash and the data window. The read
// command fills the data window from the flash once its busy time is over.
// A command written while the mailbox is busy is ignored.
//
// A write reported done outlives a crash of the host process. The writes a
// real flash makes durable at once also outlive a power loss when reported
// done: those of the user area and the one that finishes an image (the last
// block of a download, which makes the blocks before it durable with it). The
// blocks before it outlive a power loss from the next cold reset on.
#include <cstdint>
#include <vector>

#include "platform/board/board_clock.h"
#include "platform/board/fault_set.h"
#include "platform/board/flash_store.h"
#include "platform/board/register_image.h"

namespace zyn::board {

class FlashMailbox {
 public:
  FlashMailbox(RegisterImage& window, FlashStore& store, Nanoseconds write_busy, Nanoseconds read_busy);

  // The command register was written (the image holds the new value).
  void command_written(Nanoseconds now, FaultSet& faults);
  // Finishes the command in progress once its busy time has passed.
  void advance(Nanoseconds now, const FaultSet& faults);
  // Rewrites the status register, which shares offset 0 with the command.
  void publish_status();

 private:
  enum class Operation : std::uint8_t { None, Write, Read };

  void finish_write();
  void finish_read();

  RegisterImage& window_;
  FlashStore& store_;
  const Nanoseconds write_busy_;
  const Nanoseconds read_busy_;

  Operation pending_ = Operation::None;
  Nanoseconds done_at_{0};
  std::uint32_t address_ = 0;
  std::uint32_t length_ = 0;
  bool write_accepted_ = false;
  std::vector<std::uint8_t> data_;
  std::uint32_t status_ = 0;
};

}  // namespace zyn::board
