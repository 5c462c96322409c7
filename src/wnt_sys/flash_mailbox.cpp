/*
 * Drives the flash mailbox through raw register writes and reads on the mailbox window. A write
 * sets address and length, copies the data bytes one at a time into the data window, then writes
 * the byte-sum checksum and, last of all, the write command. start_flash_write does these steps in
 * one go, and the split steps let a caller stop between them while keeping that order. A read sets
 * address and length and gives the read command. The status helpers only test bits of a status
 * word the caller has already read.
 */
#include "wnt_sys/flash_mailbox.h"

#include "common/board_registers.h"
#include "platform/kernel/registers.h"

namespace zyn::sys {

namespace flash = board_regs::flash;

void start_flash_write(void* flash_window, std::uint32_t address, std::span<const std::byte> data) {
  begin_flash_write(flash_window, address, static_cast<std::uint32_t>(data.size()));
  write_flash_data(flash_window, 0, data);
  commit_flash_write(flash_window, flash_checksum(data));
}

void begin_flash_write(void* flash_window, std::uint32_t address, std::uint32_t length) {
  kf::write_register_u32(flash_window, flash::kAddress, address);
  kf::write_register_u32(flash_window, flash::kLength, length);
}

// Each byte goes to kData + offset + i, so a caller writing in runs can go on where the last run
// ended: offset 32 with 32 bytes fills data bytes 32 to 63.
void write_flash_data(void* flash_window, std::uint32_t offset, std::span<const std::byte> data) {
  for (std::size_t i = 0; i < data.size(); ++i)
    kf::write_register_u8(flash_window, flash::kData + offset + static_cast<std::uint32_t>(i),
                          std::to_integer<std::uint8_t>(data[i]));
}

// The sum is of the unsigned byte values and wraps modulo 2^32. Bytes 0xFF and 0x01 give 0x100,
// and an empty span gives 0.
std::uint32_t flash_checksum(std::span<const std::byte> data) {
  std::uint32_t sum = 0;
  for (const std::byte byte : data) sum += std::to_integer<std::uint8_t>(byte);
  return sum;
}

// The checksum register is written before the command, so it is already set when the command is
// given.
void commit_flash_write(void* flash_window, std::uint32_t checksum) {
  kf::write_register_u32(flash_window, flash::kChecksum, checksum);
  kf::write_register_u32(flash_window, flash::kCommand, flash::kCmdWrite);
}

void start_flash_read(void* flash_window, std::uint32_t address, std::uint32_t length) {
  kf::write_register_u32(flash_window, flash::kAddress, address);
  kf::write_register_u32(flash_window, flash::kLength, length);
  kf::write_register_u32(flash_window, flash::kCommand, flash::kCmdRead);
}

// One read of the status register; flash_busy and flash_write_succeeded then test the same word.
std::uint32_t flash_status(const void* flash_window) { return kf::read_register_u32(flash_window, flash::kStatus); }

bool flash_busy(std::uint32_t status) { return (status & flash::kStatusBusy) != 0; }

bool flash_write_succeeded(std::uint32_t status) { return (status & flash::kStatusWriteOk) != 0; }

std::uint32_t read_flash_data_u32(const void* flash_window, std::uint32_t offset) {
  return kf::read_register_u32(flash_window, flash::kData + offset);
}

std::uint8_t read_flash_data_u8(const void* flash_window, std::uint32_t offset) {
  return kf::read_register_u8(flash_window, flash::kData + offset);
}

}  // namespace zyn::sys
