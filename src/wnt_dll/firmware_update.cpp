/*
 * Checks a firmware file against a board and writes the file's payload into the board's flash.
 * check_firmware reads the file, fingerprints it, parses its header and fills in a verdict.
 * download_firmware reads the file again and stops unless its size and fingerprint match that
 * verdict. It then sends the payload in pieces of block_size bytes through the BlockSender,
 * retrying each piece until the board accepts it. Every outcome is written into the result's
 * fixed-size text fields through copy_text rather than returned.
 */
#include "wnt_dll/firmware_update.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/firmware_package.h"
#include "wnt_dll/firmware_version.h"

namespace zyn::dll {

namespace {

constexpr const char* kFailToLoad = "Fail to Load file ! ";
constexpr const char* kNotForDevice = "This Firmware is not for the Device.";
constexpr const char* kNotFirmware = "This is not correct firmware file.";
constexpr const char* kIncompatible = "This Firmware version is not compatible with the version of the hardware";
constexpr const char* kNotNewer = "The loaded firmware is not newer than the existing one, Continue?";
constexpr const char* kReadFailed = "Read binary file failed.";
constexpr const char* kRequestFailed =
    "Download failed,please try again or default FW will be loaded after cold reset";
constexpr const char* kRefused = "Download failed,please try again or default FW will be loaded after cold reset.";
constexpr const char* kDownloaded = "Download OK. Firmware will be loaded after cold reset.";
constexpr const char* kCancelled = "Download stopped. Default FW will be loaded after cold reset.";
constexpr const char* kFileChanged = "The file changed since it was loaded; load it again.";
constexpr const char* kBadBlockSize = "The device reports no usable download block size.";

constexpr std::uint32_t kDefaultBlockSize = kFlashBlockBytes;

// Copies at most N - 1 characters and always writes the terminator, so a long text is cut short
// rather than overrunning the field.
template <std::size_t N>
void copy_text(char (&field)[N], const std::string& text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// FNV-1a, 64 bits.
class Fingerprint {
 public:
  // Each byte is folded in as unsigned, so bytes above 0x7F hash the same whatever the signedness
  // of char.
  void add(const char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      hash_ ^= static_cast<std::uint8_t>(data[i]);
      hash_ *= 1099511628211ull;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};

// Reads the whole file; none when it cannot be opened or read.
std::optional<std::vector<char>> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<char> bytes;
  std::array<char, 65536> chunk;
  // read returns false on the last partial chunk, so the gcount test still appends those bytes;
  // eof then ends the loop.
  while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0) {
    bytes.insert(bytes.end(), chunk.data(), chunk.data() + file.gcount());
    if (file.eof()) break;
  }
  // Only bad(), a real read error, rejects the file; the eof and fail flags left by the final
  // short read do not.
  if (file.bad()) return std::nullopt;
  return bytes;
}

std::string package_problem(const std::vector<char>& bytes) {
  // An empty text means the package passed its checks; any other text becomes the refusal message
  // shown to the user.
  return firmware::package_problem({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::uint64_t fingerprint_of(const std::vector<char>& bytes) {
  Fingerprint fingerprint;
  fingerprint.add(bytes.data(), bytes.size());
  return fingerprint.value();
}

// The model name as 8-bit text: characters beyond 7-bit ASCII become '?'.
std::string narrow_model(const std::u16string& name) {
  std::string text;
  for (const char16_t c : name) {
    // Stops at the first NUL or after 64 characters, so a longer name is matched only on its first
    // 64 characters.
    if (c == 0 || text.size() == 64) break;
    text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return text;
}

std::uint32_t block_count(std::uint64_t payload, std::uint32_t block_size) {
  // Rounds up: a 1000-byte payload in 256-byte blocks gives (1000 + 255) / 256 = 4 blocks.
  // block_size must be nonzero, and both callers test for that first.
  return static_cast<std::uint32_t>((payload + block_size - 1) / block_size);
}

// Also records the accepting verdicts ZYN_FIRMWARE_NEWER and ZYN_FIRMWARE_HEADER_READ, in each
// case with empty texts.
void refuse(ZynFirmwareCheckResult& result, std::uint32_t verdict, const char* message, const char* caption) {
  result.verdict = verdict;
  copy_text(result.message, message);
  copy_text(result.caption, caption);
}

void finish(ZynFirmwareDownloadResult& result, std::uint32_t outcome, const char* message, const char* caption = "") {
  result.outcome = outcome;
  copy_text(result.message, message);
  copy_text(result.caption, caption);
}

}  // namespace

void describe_board(const FirmwareBoard& board, ZynFirmwareCheckResult& result) {
  // Every field is reset first, so only the verdict, the block size and the device version are
  // set.
  result = ZynFirmwareCheckResult{};
  result.verdict = ZYN_FIRMWARE_BOARD_READ;
  result.block_size = board.block_size;
  copy_text(result.device_version, device_version_text(board.firmware_version));
}

void check_firmware(const std::filesystem::path& path, const std::optional<FirmwareBoard>& board,
                    ZynFirmwareCheckResult& result) {
  // Starts from a cleared result so that fields from an earlier check never remain. file_version
  // reads "Unknown" until a header has been parsed.
  result = ZynFirmwareCheckResult{};
  copy_text(result.file_version, "Unknown");
  // Without a board the default block size is used, so a block count can still be given.
  result.block_size = board ? board->block_size : kDefaultBlockSize;
  if (board) copy_text(result.device_version, device_version_text(board->firmware_version));

  const auto bytes = read_file(path);
  if (!bytes) return refuse(result, ZYN_FIRMWARE_CANNOT_OPEN, kFailToLoad, "");
  result.file_size = bytes->size();
  // Size and fingerprint are recorded before any content test, so even a refused result identifies
  // the exact file that was seen.
  result.fingerprint = fingerprint_of(*bytes);
  // A file too short to hold a header is reported as not being for this device.
  if (bytes->size() < firmware::kHeaderBytes) return refuse(result, ZYN_FIRMWARE_NOT_FOR_DEVICE, kNotForDevice, "Error");

  const firmware::Header header = firmware::parse_header(
      std::span<const std::uint8_t, firmware::kHeaderBytes>(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                                            firmware::kHeaderBytes));
  const std::uint64_t payload = bytes->size() - firmware::kHeaderBytes;
  // The offset and block count are filled in even when the magic test below then refuses the file.
  result.first_offset = firmware::first_flash_offset(payload);
  if (result.block_size != 0) result.blocks = block_count(payload, result.block_size);
  if (header.magic != firmware::kMagic) return refuse(result, ZYN_FIRMWARE_NOT_FIRMWARE, kNotFirmware, "Error");
  copy_text(result.model, header.model);
  copy_text(result.file_version, header.version);
  const std::string damage = package_problem(*bytes);
  if (!damage.empty()) return refuse(result, ZYN_FIRMWARE_DAMAGED, damage.c_str(), "Error");
  // Without a board the check ends here, after the header and package tests, with the verdict
  // ZYN_FIRMWARE_HEADER_READ.
  if (!board) return refuse(result, ZYN_FIRMWARE_HEADER_READ, "", "");

  // The header's model only has to appear somewhere within the board's model name, so a shorter
  // header model matches a longer board name that contains it.
  if (narrow_model(board->model_name).find(header.model) == std::string::npos)
    return refuse(result, ZYN_FIRMWARE_NOT_FOR_DEVICE, kNotForDevice, "Error");
  // The comparison uses the version text just built from the board's number, so both sides are
  // parsed the same way.
  switch (compare_versions(header.version, result.device_version)) {
    case VersionOrder::Incompatible:
      return refuse(result, ZYN_FIRMWARE_INCOMPATIBLE, kIncompatible, "Error");
    case VersionOrder::NotNewer:
      return refuse(result, ZYN_FIRMWARE_NOT_NEWER, kNotNewer, "Warning");
    case VersionOrder::Newer:
      return refuse(result, ZYN_FIRMWARE_NEWER, "", "");
  }
}

void refuse_download(const ZynFirmwareCheckResult& check, ZynFirmwareDownloadResult& result) {
  result = ZynFirmwareDownloadResult{};
  finish(result, check.verdict, check.message);
}

void download_firmware(const std::filesystem::path& path, const ZynFirmwareCheckResult& checked,
                       std::uint32_t block_size, const BlockSender& send, const ProgressFn& progress,
                       ZynFirmwareDownloadResult& result) {
  result = ZynFirmwareDownloadResult{};
  // Refuses a zero block size or one larger than a block's Data array before the file is touched.
  if (block_size == 0 || block_size > kFlashBlockBytes) return finish(result, ZYN_FIRMWARE_BAD_BLOCK_SIZE, kBadBlockSize);
  const auto bytes = read_file(path);
  if (!bytes) return finish(result, ZYN_FIRMWARE_CANNOT_OPEN, kFailToLoad);
  // The file is read a second time. Any change in its size or content since the check stops the
  // download before any block is sent.
  if (bytes->size() != checked.file_size || fingerprint_of(*bytes) != checked.fingerprint)
    return finish(result, ZYN_FIRMWARE_FILE_CHANGED, kFileChanged);
  // A matching file can still be too short, because the check records size and fingerprint even
  // for a file it refuses.
  if (bytes->size() < firmware::kHeaderBytes) return finish(result, ZYN_FIRMWARE_READ_FAILED, kReadFailed);
  const std::string damage = package_problem(*bytes);
  if (!damage.empty()) return finish(result, ZYN_FIRMWARE_DAMAGED, damage.c_str());

  const std::span<const char> payload(bytes->data() + firmware::kHeaderBytes, bytes->size() - firmware::kHeaderBytes);
  result.blocks = block_count(payload.size(), block_size);
  // The caller can stop at the zero-block report, before anything reaches the flash.
  if (progress && progress(0, result.blocks)) return finish(result, ZYN_FIRMWARE_CANCELLED, kCancelled);

  FlashWriteBlockInput block{};
  // The start address depends only on the payload size, just as first_offset does in the check.
  block.Address = firmware::first_flash_offset(payload.size());
  for (std::size_t done = 0; done < payload.size();) {
    // The last block carries the remainder: 1000 bytes in 256-byte blocks end with a 232-byte
    // block.
    block.Length = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, payload.size() - done));
    std::memcpy(block.Data.data(), payload.data() + done, block.Length);
    std::uint32_t accepted = 0;
    // Sends the block up to kFirmwareSendsPerBlock times while the board answers anything other
    // than 1. A failing request ends the whole download at once, and its code is kept in
    // request_result.
    for (std::uint32_t sends = 0; sends < kFirmwareSendsPerBlock && accepted != 1; ++sends) {
      const ZynResult sent = send(block, accepted);
      if (sent != ZYN_RESULT_OK) {
        result.request_result = sent;
        return finish(result, ZYN_FIRMWARE_REQUEST_FAILED, kRequestFailed);
      }
    }
    // Every send succeeded, but the board never accepted this block.
    if (accepted != 1) return finish(result, ZYN_FIRMWARE_REFUSED, kRefused);
    block.Address += block.Length;
    done += block.Length;
    ++result.blocks_sent;
    // A stop request after the final block is ignored, so a completely sent payload is always
    // reported as downloaded.
    if (progress && progress(result.blocks_sent, result.blocks) && done < payload.size())
      return finish(result, ZYN_FIRMWARE_CANCELLED, kCancelled);
  }
  finish(result, ZYN_FIRMWARE_DOWNLOADED, kDownloaded, "Success");
}

}  // namespace zyn::dll
