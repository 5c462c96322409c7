#pragma once
// The flash mailbox of window 3: the commands the driver gives it, and the
// claim that keeps two commands from ever overlapping on it.
//
// A command runs from the write of its registers until the board reports the
// mailbox idle again. The firmware-block worker runs outside the device lock,
// so the user area requests (under the device lock) and the block requests
// claim the mailbox first and fail when it is taken. A driver path may stop
// waiting for its command before the board is done (a withdrawn block, a
// user-area command that timed out busy): the claim then stays until the
// board reports idle, so the next command is never written onto a busy mailbox.
#include <atomic>
#include <cstdint>
#include <span>

namespace zyn::sys {

class FlashMailboxClaim {
 public:
  // True when the caller now owns the mailbox: it was free, or the last
  // owner left its command to the board and `board_idle()` now says the board
  // is done with it. `board_idle` is asked only in that case.
  template <class BoardIdle>
  bool try_claim(BoardIdle board_idle) {
    State expected = State::Free;
    if (state_.compare_exchange_strong(expected, State::Owned)) return true;
    return expected == State::LeftToBoard && board_idle() && state_.compare_exchange_strong(expected, State::Owned);
  }
  // The owner is done with the mailbox; while the board still works on the
  // command (`board_idle` false), nobody else may claim it before it is idle.
  void release(bool board_idle) { state_.store(board_idle ? State::Free : State::LeftToBoard); }

 private:
  enum class State : std::uint8_t { Free, Owned, LeftToBoard };
  std::atomic<State> state_{State::Free};
};

// Writes `data` (at most one data window) to flash at `address`: address,
// length, the data bytes one by one, their 32-bit sum as the checksum, and the
// write command last.
void start_flash_write(void* flash_window, std::uint32_t address, std::span<const std::byte> data);
// The steps of start_flash_write, for a caller that lets go of the interrupt
// lock between them: address and length; data bytes from `offset` of the
// data window; the checksum of the whole data and the write command.
void begin_flash_write(void* flash_window, std::uint32_t address, std::uint32_t length);
void write_flash_data(void* flash_window, std::uint32_t offset, std::span<const std::byte> data);
std::uint32_t flash_checksum(std::span<const std::byte> data);
void commit_flash_write(void* flash_window, std::uint32_t checksum);

// Reads `length` bytes (at most one data window) of flash at `address` into the data window.
void start_flash_read(void* flash_window, std::uint32_t address, std::uint32_t length);

std::uint32_t flash_status(const void* flash_window);
bool flash_busy(std::uint32_t status);
bool flash_write_succeeded(std::uint32_t status);

std::uint32_t read_flash_data_u32(const void* flash_window, std::uint32_t offset);
std::uint8_t read_flash_data_u8(const void* flash_window, std::uint32_t offset);

}  // namespace zyn::sys
