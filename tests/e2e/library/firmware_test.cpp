// The firmware update through the library's exports against the driver and a
// simulated board: blocks reach the flash, refusals are retried, the board
// boots the image at a cold restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/firmware_header.h"
#include "library_calls.h"
#include "platform/board/firmware_image.h"

namespace zyn::test {
namespace {

class Firmware : public KernelHostTest {
 protected:
  void SetUp() override { ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK); }
  void TearDown() override { zyn.close(device); }

  std::filesystem::path firmware_file(std::size_t payload, const char* version = "1.1.0.0") {
    const auto header = firmware::make_header("TMQ-6608", version);
    const auto path = kernel_host.state_directory() / "fw.bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    for (std::size_t i = 0; i < payload; ++i) out.put(static_cast<char>(i * 31 + 7));
    return path;
  }
  // A file the simulated board boots: its image of `body` bytes.
  std::filesystem::path image_file(std::uint32_t version, std::size_t body_bytes) {
    const std::string text = std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
                             std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
    const auto header = firmware::make_header("TMQ-6608", text);
    const auto image = board::make_image(version, std::vector<std::uint8_t>(body_bytes, 0x5A));
    const auto path = kernel_host.state_directory() / "image.bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return path;
  }
  ZynFirmwareCheckResult check(const std::filesystem::path& path) {
    ZynFirmwareCheckResult result{};
    EXPECT_EQ(check_call(device, path.c_str(), &result), ZYN_RESULT_OK);
    return result;
  }
  ZynFirmwareDownloadResult download(const std::filesystem::path& path) {
    const ZynFirmwareCheckResult checked = check(path);
    ZynFirmwareDownloadResult result{};
    EXPECT_EQ(download_call(device, path.c_str(), &checked, nullptr, nullptr, &result), ZYN_RESULT_OK);
    return result;
  }

  LibraryCalls zyn{host};
  decltype(&ZynFirmwareCheck) check_call = host.exported<ZynResult(ZynHandle, const char*, ZynFirmwareCheckResult*)>(
      "ZynFirmwareCheck");
  decltype(&ZynFirmwareDownload) download_call =
      host.exported<ZynResult(ZynHandle, const char*, const ZynFirmwareCheckResult*, ZynFirmwareProgressFn, void*,
                              ZynFirmwareDownloadResult*)>("ZynFirmwareDownload");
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
  zyn.close(device);

  struct Step {
    bool cold;
    const char* version;
  };
  for (const Step step : {Step{false, "1.0.3.0"}, Step{true, "1.1.0.2"}}) {
    kernel_host.admin()->restart_board(kBoardAddress, step.cold);
    ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK);
    ZynFirmwareCheckResult board{};
    ASSERT_EQ(check_call(device, nullptr, &board), ZYN_RESULT_OK);
    EXPECT_EQ(board.verdict, ZYN_FIRMWARE_BOARD_READ);
    EXPECT_STREQ(board.device_version, step.version) << (step.cold ? "cold" : "warm");
    EXPECT_EQ(board.block_size, 4096u);
    zyn.close(device);
  }
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK);
}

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
  const auto path = firmware_file(4096 * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_writes);
    kernel_host.admin()->inject_fault(kBoardAddress, "flash-fail-writes count=" + std::to_string(c.failing_writes));
    const ZynFirmwareDownloadResult result = download(path);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_STREQ(result.message, c.message);
    kernel_host.admin()->command("clear-faults " + std::string(kBoardAddress));
  }
}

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

  checked.verdict = ZYN_FIRMWARE_INCOMPATIBLE;
  EXPECT_EQ(download_call(device, path.c_str(), &checked, nullptr, nullptr, &result), ZYN_RESULT_INVALID_ARGUMENT);
  EXPECT_EQ(download_call(nullptr, path.c_str(), &checked, nullptr, nullptr, &result), ZYN_RESULT_BAD_HANDLE);
}

}  // namespace
}  // namespace zyn::test
