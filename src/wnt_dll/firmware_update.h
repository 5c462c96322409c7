#pragma once
// Firmware update: a firmware file checked against a board, and its payload
// sent into the board's flash block by block, each refused block up to four
// times, with progress after every block and a way to stop between blocks.
// The board is reached through a block sender, so the algorithm runs the same
// against the driver and against a test's stand-in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/request_buffers.h"
#include "zyn48io.h"

namespace zyn::dll {

// What the checks need to know of the board.
struct FirmwareBoard {
  std::u16string model_name;
  std::uint32_t firmware_version = 0;
  std::uint32_t block_size = 0;  // FwChunkSize
};

inline constexpr std::uint32_t kFirmwareSendsPerBlock = 4;

// Fills `result` with the board's firmware version and block size only.
void describe_board(const FirmwareBoard& board, ZynFirmwareCheckResult& result);
// Fills `result` for the file; without a board only the header is read.
void check_firmware(const std::filesystem::path& path, const std::optional<FirmwareBoard>& board,
                    ZynFirmwareCheckResult& result);

// Fills `result` for a download refused before its first block for the check's verdict.
void refuse_download(const ZynFirmwareCheckResult& check, ZynFirmwareDownloadResult& result);

// One IOCTL_FLASH_WRITE_BLOCK: the request's result code; `accepted` receives
// the board's answer (1 accepted).
using BlockSender = std::function<ZynResult(const FlashWriteBlockInput& block, std::uint32_t& accepted)>;
// blocks_sent, blocks; true asks to stop.
using ProgressFn = std::function<bool(std::uint32_t blocks_sent, std::uint32_t blocks)>;

// Sends the payload of the checked file with blocks of `block_size` bytes.
void download_firmware(const std::filesystem::path& path, const ZynFirmwareCheckResult& checked,
                       std::uint32_t block_size, const BlockSender& send, const ProgressFn& progress,
                       ZynFirmwareDownloadResult& result);

}  // namespace zyn::dll
