#pragma once
// The flash mailbox of window 3: the commands the driver gives it, and the
// claim that keeps two commands from ever overlapping on it.
//
// A command runs from the write of its registers until its status has been
// taken. The firmware-block worker runs outside the device lock, so the user
// area requests (under the device lock) and the block requests claim the
// mailbox first and fail when it is taken.
#include <atomic>
#include <cstdint>
#include <span>

namespace zyn::sys {

class FlashMailboxClaim {
 public:
  // True when the caller now owns the mailbox; false when someone else does.
  bool try_claim() {
    bool expected = false;
    return owned_.compare_exchange_strong(expected, true);
  }
  void release() { owned_.store(false); }

 private:
  std::atomic<bool> owned_{false};
};

// Owns the mailbox for a scope, when it could be claimed.
class ScopedMailboxClaim {
 public:
  explicit ScopedMailboxClaim(FlashMailboxClaim& claim) : claim_(claim), owned_(claim.try_claim()) {}
  ~ScopedMailboxClaim() {
    if (owned_) claim_.release();
  }
  ScopedMailboxClaim(const ScopedMailboxClaim&) = delete;
  ScopedMailboxClaim& operator=(const ScopedMailboxClaim&) = delete;
  bool owned() const { return owned_; }

 private:
  FlashMailboxClaim& claim_;
  bool owned_;
};

// Writes `data` (at most one data window) to flash at `address`: address,
// length, the data bytes one by one, their 32-bit sum as the checksum, and the
// write command last.
void start_flash_write(void* flash_window, std::uint32_t address, std::span<const std::byte> data);

// Reads `length` bytes (at most one data window) of flash at `address` into the data window.
void start_flash_read(void* flash_window, std::uint32_t address, std::uint32_t length);

std::uint32_t flash_status(const void* flash_window);
bool flash_busy(std::uint32_t status);
bool flash_write_succeeded(std::uint32_t status);

std::uint32_t read_flash_data_u32(const void* flash_window, std::uint32_t offset);
std::uint8_t read_flash_data_u8(const void* flash_window, std::uint32_t offset);

}  // namespace zyn::sys
