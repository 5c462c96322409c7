#pragma once
// The board's flash memory: board_regs::flash::kFlashSize bytes, erased to
// 0xFF, kept in a file so its contents outlive the process like non-volatile
// memory. The file holds the whole flash byte for byte; it is created at the
// first write.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zyn::board {

class FlashStore {
 public:
  // Reads the file when it exists (a short file leaves the rest erased).
  // Throws std::system_error when an existing file cannot be read.
  explicit FlashStore(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }
  // Bytes beyond the end of the flash read as erased.
  void read(std::uint32_t address, std::span<std::uint8_t> out) const;
  // Writes through to the file and syncs it first; false (and nothing
  // changed) when the range leaves the flash or the file cannot be written
  // or synced.
  bool write(std::uint32_t address, std::span<const std::uint8_t> data);

 private:
  bool persist(std::uint32_t address, std::span<const std::uint8_t> data);

  std::filesystem::path file_;
  std::vector<std::uint8_t> contents_;
};

}  // namespace zyn::board
