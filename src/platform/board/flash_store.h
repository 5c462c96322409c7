#pragma once
// The board's flash memory: board_regs::flash::kFlashSize bytes, erased to
// 0xFF, kept in a file so its contents outlive the process like non-volatile
// memory. The file holds the whole flash byte for byte; it is created at the
// first write.
//
// A write reaches the file at once, so it outlives a crash of the process; it
// outlives a power loss once the file is synced: a lasting write is, and
// sync() does it for the writes before, which the board asks for where a real
// flash promises it (flash_mailbox.h); the store syncs when it goes away.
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
  // Syncs what was written since the last sync.
  ~FlashStore();
  FlashStore(const FlashStore&) = delete;
  FlashStore& operator=(const FlashStore&) = delete;

  const std::filesystem::path& file() const { return file_; }
  // Bytes beyond the end of the flash read as erased.
  void read(std::uint32_t address, std::span<std::uint8_t> out) const;
  // Writes through to the file, and syncs it first when the write must
  // outlive a power loss (lasting); false (and nothing changed) when the range
  // leaves the flash or the file cannot be written or synced.
  bool write(std::uint32_t address, std::span<const std::uint8_t> data, bool lasting = false);
  // Makes every write so far outlive a power loss; false when the file
  // cannot be synced. Nothing written since the last sync: nothing to do.
  bool sync();

 private:
  bool persist(std::uint32_t address, std::span<const std::uint8_t> data, bool lasting);

  std::filesystem::path file_;
  std::vector<std::uint8_t> contents_;
  bool unsynced_ = false;
};

}  // namespace zyn::board
