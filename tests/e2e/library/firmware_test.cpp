// The firmware update through the library's exports against the driver and a
// simulated board: blocks reach the flash, refusals are retried, the board
// boots the image at a cold restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/firmware_package.h"
#include "library_calls.h"

namespace zyn::test {
namespace {

// Fixture for the firmware tests. Each test starts with board 0 open for control in `device`. Its
// helpers build packages into the kernel host's state directory and drive the check and download
// exports found by name.
class Firmware : public KernelHostTest {
 protected:
  // A failed open is a fatal failure in SetUp, so the test body does not run and `device` stays
  // null.
  void SetUp() override { ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK); }
  // Tests that close `device` midway must open it again before they end, so that this close gets a
  // live handle.
  void TearDown() override { zyn.close(device); }

  // The file is truncated on open, so a second call with the same name replaces the earlier bytes.
  // The DamagedOrForeignFiles loop relies on this to reuse "fw.bin".
  std::filesystem::path write_file(const std::vector<std::uint8_t>& bytes, const char* name = "fw.bin") {
    const auto path = kernel_host.state_directory() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The body is filled with the low byte of i * 31 + 7: byte 0 is 7, byte 1 is 38, byte 9 is 286 &
  // 0xFF = 30. Equal arguments therefore give equal packages. The version is given both as text
  // and as a number.
  static std::vector<std::uint8_t> package(std::uint32_t version, std::size_t body_bytes,
                                           const char* model = "TMQ-6608") {
    std::vector<std::uint8_t> body(body_bytes);
    for (std::size_t i = 0; i < body_bytes; ++i) body[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return firmware::make_package(model, firmware::version_text(version), version, body);
  }
  // A whole package with a payload of `payload` bytes (at least the image's own 16).
  std::filesystem::path firmware_file(std::size_t payload) {
    // The image header counts toward the payload: firmware_file(8192) builds a body of 8192 -
    // kImageHeaderBytes bytes. The subtraction is unsigned, so `payload` must be at least
    // kImageHeaderBytes.
    return write_file(package(0x01010000, payload - firmware::kImageHeaderBytes));
  }
  // A file the simulated board boots: its image of `body` bytes.
  std::filesystem::path image_file(std::uint32_t version, std::size_t body_bytes) {
    return write_file(package(version, body_bytes), "image.bin");
  }
  // The simulated board's flash contents. Its absence shows that no block was written.
  std::filesystem::path flash_file() const { return kernel_host.state_directory() / "flash-1-4.bin"; }
  // EXPECT rather than ASSERT because ASSERT_* cannot be used in a function that returns a value.
  // A failed call still returns the zeroed result.
  ZynFirmwareCheckResult check(const std::filesystem::path& path) {
    ZynFirmwareCheckResult result{};
    EXPECT_EQ(check_call(device, path.c_str(), &result), ZYN_RESULT_OK);
    return result;
  }
  // Runs the check first and hands its result to the download, which takes the verdict as an
  // input. It passes no progress callback and no context.
  ZynFirmwareDownloadResult download(const std::filesystem::path& path) {
    const ZynFirmwareCheckResult checked = check(path);
    ZynFirmwareDownloadResult result{};
    EXPECT_EQ(download_call(device, path.c_str(), &checked, nullptr, nullptr, &result), ZYN_RESULT_OK);
    return result;
  }

  // These members are initialised after the base KernelHostTest, so `host` already holds the
  // loaded library when the exports are looked up here.
  LibraryCalls zyn{host};
  decltype(&ZynFirmwareCheck) check_call = host.exported<ZynResult(ZynHandle, const char*, ZynFirmwareCheckResult*)>(
      "ZynFirmwareCheck");
  decltype(&ZynFirmwareDownload) download_call =
      host.exported<ZynResult(ZynHandle, const char*, const ZynFirmwareCheckResult*, ZynFirmwareProgressFn, void*,
                              ZynFirmwareDownloadResult*)>("ZynFirmwareDownload");
  // Stays null until SetUp opens the board, and after any test step that closes it.
  ZynHandle device = nullptr;
};

TEST_F(Firmware, BoardRunsTheDownloadedImageAfterAColdRestartOnly) {
  const auto path = image_file(0x01010002, 4096 + 100);
  const ZynFirmwareCheckResult checked = check(path);
  EXPECT_EQ(checked.verdict, ZYN_FIRMWARE_NEWER);
  EXPECT_STREQ(checked.device_version, "1.0.3.0");
  EXPECT_EQ(checked.blocks, 2u);
  EXPECT_EQ(checked.first_offset, 0x200000u);
  const ZynFirmwareDownloadResult result = download(path);
  ASSERT_EQ(result.outcome, ZYN_FIRMWARE_DOWNLOADED) << result.message;
  EXPECT_EQ(result.blocks_sent, 2u);
  // The handle is closed before each restart so that no open spans it.
  zyn.close(device);

  struct Step {
    bool cold;
    const char* version;
  };
  for (const Step step : {Step{false, "1.0.3.0"}, Step{true, "1.1.0.2"}}) {
    kernel_host.admin()->restart_board(kBoardAddress, step.cold);
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK);
    ZynFirmwareCheckResult board{};
    // With a null path the check reads only the board, which the BOARD_READ verdict confirms.
    ASSERT_EQ(check_call(device, nullptr, &board), ZYN_RESULT_OK);
    EXPECT_EQ(board.verdict, ZYN_FIRMWARE_BOARD_READ);
    EXPECT_STREQ(board.device_version, step.version) << (step.cold ? "cold" : "warm");
    EXPECT_EQ(board.block_size, 4096u);
    zyn.close(device);
  }
  // Reopens the board so that TearDown closes a live handle.
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK);
}

// A file that is not a whole package for this board is refused by the check,
// and by the download itself before its first block, even when a caller hands
// the download a verdict that allows it.
TEST_F(Firmware, DamagedOrForeignFilesAreRefusedBeforeTheFirstBlock) {
  // The cases below are each derived from one valid package with a 6000-byte body.
  const auto whole = package(0x01010000, 6000);
  auto truncated = whole;
  truncated.resize(truncated.size() - 1000);
  auto corrupted = whole;
  // The payload starts at byte 64 (see the `raw` case) and the image header takes 16 bytes, so
  // this flips one bit of body byte 3000.
  corrupted[64 + 16 + 3000] ^= 0x20;
  auto padded = whole;
  // One stray byte after the image.
  padded.push_back(0);
  auto relabelled = whole;
  relabelled[firmware::kVersionOffset + 2] = '2';  // the header says 1.2.0.0, the image 1.1.0.0
  auto raw = whole;
  raw[64] = 0;  // no image at the front of the payload
  // A body as large as the whole flash cannot fit once the headers are added.
  const auto too_large = package(0x01010000, firmware::kFlashBytes);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t verdict;
    const char* says;
  };
  const Case cases[] = {
      {"truncated", truncated, ZYN_FIRMWARE_DAMAGED, "cut short: its image has 5000 of its 6000 bytes"},
      {"corrupted", corrupted, ZYN_FIRMWARE_DAMAGED, "damaged: its image's checksum is"},
      {"bytes after the image", padded, ZYN_FIRMWARE_DAMAGED, "1 bytes after the 6000 bytes of its image"},
      {"header and image disagree", relabelled, ZYN_FIRMWARE_DAMAGED, "names version 1.2.0.0 but its image is version 1.1.0.0"},
      {"no image", raw, ZYN_FIRMWARE_DAMAGED, "zyn firmware pack"},
      {"larger than the flash", too_large, ZYN_FIRMWARE_DAMAGED, "does not fit in the board's flash"},
      {"for another board", package(0x01010000, 6000, "PCIE-9999"), ZYN_FIRMWARE_NOT_FOR_DEVICE,
       "This Firmware is not for the Device."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write_file(c.bytes);
    ZynFirmwareCheckResult checked = check(path);
    EXPECT_EQ(checked.verdict, c.verdict);
    EXPECT_NE(std::string(checked.message).find(c.says), std::string::npos) << checked.message;
    ZynFirmwareCheckResult header_only{};
    // Without a handle the check sees only the file. A damaged file is still DAMAGED, but a
    // foreign model cannot be judged without a board, so that case yields HEADER_READ.
    ASSERT_EQ(check_call(nullptr, path.c_str(), &header_only), ZYN_RESULT_OK);
    EXPECT_EQ(header_only.verdict, c.verdict == ZYN_FIRMWARE_DAMAGED ? ZYN_FIRMWARE_DAMAGED : ZYN_FIRMWARE_HEADER_READ);

    // Forcing an allowing verdict shows that the download re-checks the file itself and returns
    // the check's own outcome and message.
    checked.verdict = ZYN_FIRMWARE_NEWER;  // a caller that skips the check
    std::uint32_t progress_calls = 0;
    // A captureless lambda converts to the plain function pointer the callback type needs. It
    // counts its calls through the context pointer.
    const ZynFirmwareProgressFn count = [](void* calls, std::uint32_t, std::uint32_t) -> std::uint32_t {
      ++*static_cast<std::uint32_t*>(calls);
      return 0;
    };
    ZynFirmwareDownloadResult result{};
    ASSERT_EQ(download_call(device, path.c_str(), &checked, count, &progress_calls, &result), ZYN_RESULT_OK);
    EXPECT_EQ(result.outcome, c.verdict);
    EXPECT_STREQ(result.message, checked.message);
    // Zero progress calls and no flash file mean the refusal came before the first block was sent.
    EXPECT_EQ(progress_calls, 0u);
    EXPECT_FALSE(std::filesystem::exists(flash_file())) << "nothing reached the flash";
  }
}

// With up to four sends per block, three refused writes still leave the fourth send to succeed.
// Four refused writes exhaust the sends, so the download is refused.
TEST_F(Firmware, RefusedBlocksAreRetriedUpToFourSends) {
  struct Case {
    std::uint32_t failing_writes;
    std::uint32_t outcome;
    const char* message;
  };
  const Case cases[] = {
      {3, ZYN_FIRMWARE_DOWNLOADED, "Download OK. Firmware will be loaded after cold reset."},
      {4, ZYN_FIRMWARE_REFUSED, "Download failed,please try again or default FW will be loaded after cold reset."},
  };
  // A payload of 8192 bytes makes two 4096-byte blocks.
  const auto path = firmware_file(4096 * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_writes);
    kernel_host.admin()->inject_fault(kBoardAddress, "flash-fail-writes count=" + std::to_string(c.failing_writes));
    const ZynFirmwareDownloadResult result = download(path);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_STREQ(result.message, c.message);
    // The fault is cleared after each case so that the next case starts from a board that accepts
    // writes.
    kernel_host.admin()->command("clear-faults " + std::string(kBoardAddress));
  }
}

// The check works on a read-only handle. The download call itself returns OK, but it reports the
// refusal in `outcome` and `request_result`.
TEST_F(Firmware, ReadOnlyHandleCannotDownloadAndNothingAllowsAnUncheckedFile) {
  ZynHandle reader = nullptr;
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &reader), ZYN_RESULT_OK);
  const auto path = firmware_file(100);
  ZynFirmwareCheckResult checked{};
  ASSERT_EQ(check_call(reader, path.c_str(), &checked), ZYN_RESULT_OK);
  ZynFirmwareDownloadResult result{};
  ASSERT_EQ(download_call(reader, path.c_str(), &checked, nullptr, nullptr, &result), ZYN_RESULT_OK);
  EXPECT_EQ(result.outcome, ZYN_FIRMWARE_REQUEST_FAILED);
  EXPECT_EQ(result.request_result, ZYN_RESULT_NO_CONTROL_ACCESS);
  EXPECT_STREQ(result.message, "Download failed,please try again or default FW will be loaded after cold reset");
  zyn.close(reader);

  // A verdict that does not allow the download fails the call itself with INVALID_ARGUMENT. With a
  // null handle as well, BAD_HANDLE is returned instead, so the handle is checked before the
  // verdict.
  checked.verdict = ZYN_FIRMWARE_INCOMPATIBLE;
  EXPECT_EQ(download_call(device, path.c_str(), &checked, nullptr, nullptr, &result), ZYN_RESULT_INVALID_ARGUMENT);
  EXPECT_EQ(download_call(nullptr, path.c_str(), &checked, nullptr, nullptr, &result), ZYN_RESULT_BAD_HANDLE);
}

}  // namespace
}  // namespace zyn::test
