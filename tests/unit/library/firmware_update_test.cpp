// The firmware update: version texts and their comparison, the checks of a
// firmware file against a board, and the transfer of its payload block by
// block against a stand-in board that records every block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/firmware_package.h"
#include "wnt_dll/firmware_update.h"
#include "wnt_dll/firmware_version.h"

namespace zyn::dll {
namespace {

// The cases show the expected splitting at dots into four signed numbers. Leading spaces and signs
// are accepted and non-digits read as 0. An empty text gives four zeros, and a number too large
// for 32 bits stops at 2147483647. A text without dots repeats its one number in all four places.
TEST(FirmwareVersion, ComponentsFollowTheDotRules) {
  struct Case {
    const char* text;
    std::array<std::int32_t, 4> components;
  };
  const Case cases[] = {
      {"2.0.0.5", {2, 0, 0, 5}},
      {"2.0.10", {2, 0, 10, 2}},  // the missing third dot starts the fourth component at index 0
      {"7", {7, 7, 7, 7}},
      {" 3.+4.-1.x", {3, 4, -1, 0}},
      {"", {0, 0, 0, 0}},
      {"1.99999999999.0.0", {1, 2147483647, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(version_components(c.text), c.components) << c.text;
}

// Different first components give Incompatible. Otherwise Newer only when the file's remaining
// components are greater. For example "2.0.10" splits to {2,0,10,2}, and against {2,0,9,255} the
// third component decides, so Newer. Equal versions are NotNewer.
TEST(FirmwareVersion, FirstComponentMustMatchThenTheRestDecides) {
  struct Case {
    const char* file;
    const char* device;
    VersionOrder order;
  };
  const Case cases[] = {
      {"2.0.0.5", "2.0.0.5", VersionOrder::NotNewer},
      {"2.0.0.5", "3.0.0.0", VersionOrder::Incompatible},
      {"2.1.0.0", "2.0.9.9", VersionOrder::Newer},
      {"2.0.9.9", "2.1.0.0", VersionOrder::NotNewer},
      {"2.0.10", "2.0.9.255", VersionOrder::Newer},
      {"2.0.0.6", "2.0.0.5", VersionOrder::Newer},
  };
  for (const Case& c : cases) EXPECT_EQ(compare_versions(c.file, c.device), c.order) << c.file << " vs " << c.device;
  // Each byte of the 32-bit number, high to low, becomes one dotted component: 0x02000905 gives
  // 2.0.9.5.
  EXPECT_EQ(device_version_text(0x02000905), "2.0.9.5");
  EXPECT_EQ(device_version_text(0xFF000000), "255.0.0.0");
}

class FirmwareFiles : public ::testing::Test {
 protected:
  // Each fixture gets its own directory under the system temp path, named with a random number.
  // The destructor removes it with everything in it.
  FirmwareFiles() : directory_(std::filesystem::temp_directory_path() / ("zyn-fw-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(directory_);
  }
  ~FirmwareFiles() override { std::filesystem::remove_all(directory_); }

  // The file is overwritten on each call. With the default name, a later write replaces the file
  // an earlier check read, which the file-changed test relies on.
  std::filesystem::path write(const std::vector<std::uint8_t>& bytes, const char* name = "fw.bin") {
    const auto path = directory_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A whole package whose payload (its image) is `payload` bytes, at least the image's own 16.
  static std::vector<std::uint8_t> file_of(const std::string& model, const std::string& version, std::size_t payload) {
    // payload must be at least kImageHeaderBytes. The i / 4096 term makes each 4096-byte block
    // differ from the others, since i * 13 alone repeats every 256 bytes, so a block sent to the
    // wrong place shows in the comparison.
    std::vector<std::uint8_t> body(payload - firmware::kImageHeaderBytes);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 13 + i / 4096);
    return firmware::make_package(model, version, firmware::version_number(version).value(), body);
  }
  ZynFirmwareCheckResult check(const std::filesystem::path& path) {
    ZynFirmwareCheckResult result{};
    check_firmware(path, board, result);
    return result;
  }

  FirmwareBoard board{u"TMQ-6608RX", 0x02000005, 4096};

 private:
  std::filesystem::path directory_;
};

// The cases show that the file's model must be a case-sensitive prefix of the board's model, where
// an empty model matches. The file's first component must match the board's, and its version must
// be newer for the NEWER verdict.
TEST_F(FirmwareFiles, ChecksGiveTheVerdictAndTheMessage) {
  auto bad_magic = file_of("TMQ", "2.1.0.0", 100);
  // Changing byte 0 breaks the magic, so the file is judged not to be firmware at all.
  bad_magic[0] = 0xAB;
  auto short_file = file_of("TMQ", "2.1.0.0", 16);
  // 63 bytes is one short of the 64-byte header that precedes the payload (the transfer test
  // compares the payload from byte 64 on).
  short_file.resize(63);
  auto header_only = short_file;
  // 64 bytes: a whole header with a payload of 0 bytes, too short for the image's own 16-byte
  // length and checksum.
  header_only.push_back(0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t verdict;
    const char* message;
    const char* caption;
  };
  const Case cases[] = {
      {"newer", file_of("TMQ-6608RX", "2.1.0.0", 100), ZYN_FIRMWARE_NEWER, "", ""},
      {"model part", file_of("TMQ-", "2.1.0.0", 100), ZYN_FIRMWARE_NEWER, "", ""},
      {"empty model", file_of("", "2.1.0.0", 100), ZYN_FIRMWARE_NEWER, "", ""},
      {"model changed", file_of("TMQ-6608RY", "2.1.0.0", 100), ZYN_FIRMWARE_NOT_FOR_DEVICE,
       "This Firmware is not for the Device.", "Error"},
      {"model case", file_of("tmq-", "2.1.0.0", 100), ZYN_FIRMWARE_NOT_FOR_DEVICE,
       "This Firmware is not for the Device.", "Error"},
      {"same version", file_of("TMQ", "2.0.0.5", 100), ZYN_FIRMWARE_NOT_NEWER,
       "The loaded firmware is not newer than the existing one, Continue?", "Warning"},
      {"other hardware", file_of("TMQ", "3.0.0.0", 100), ZYN_FIRMWARE_INCOMPATIBLE,
       "This Firmware version is not compatible with the version of the hardware", "Error"},
      {"63 bytes", short_file, ZYN_FIRMWARE_NOT_FOR_DEVICE, "This Firmware is not for the Device.", "Error"},
      {"bad magic", bad_magic, ZYN_FIRMWARE_NOT_FIRMWARE, "This is not correct firmware file.", "Error"},
      {"header without payload", header_only, ZYN_FIRMWARE_DAMAGED,
       "The file is cut short: its payload of 0 bytes cannot hold the image's length and checksum (16 bytes).",
       "Error"},
  };
  // Whatever the verdict, each result also carries the board's version text and the file's size in
  // bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZynFirmwareCheckResult result = check(write(c.bytes));
    EXPECT_EQ(result.verdict, c.verdict);
    EXPECT_STREQ(result.message, c.message);
    EXPECT_STREQ(result.caption, c.caption);
    EXPECT_STREQ(result.device_version, "2.0.0.5");
    EXPECT_EQ(result.file_size, c.bytes.size());
  }
}

TEST_F(FirmwareFiles, FileVersionIsUnknownUntilTheMagicIsFoundAndTheFileMustExist) {
  auto bad_magic = file_of("TMQ", "2.1.0.0", 100);
  // A magic broken at byte 3 also leaves the file's version unread, reported as "Unknown".
  bad_magic[3] = 0;
  EXPECT_STREQ(check(write(bad_magic)).file_version, "Unknown");
  EXPECT_STREQ(check(write(file_of("TMQ", "2.1.0.0", 100))).file_version, "2.1.0.0");

  // A path that cannot be opened gives CANNOT_OPEN with an empty caption.
  const ZynFirmwareCheckResult missing = check("/nonexistent/*.bin");
  EXPECT_EQ(missing.verdict, ZYN_FIRMWARE_CANNOT_OPEN);
  EXPECT_STREQ(missing.message, "Fail to Load file ! ");
  EXPECT_STREQ(missing.caption, "");
}

// A stand-in board: records every block sent and answers from a script.
struct RecordingBoard {
  struct Sent {
    std::uint32_t address;
    std::uint32_t length;
    std::vector<std::uint8_t> data;
  };
  std::vector<Sent> sent;
  // answers[i] is the accepted value reported for the i-th recorded send. Sends past the end of
  // the list are accepted with 1.
  std::vector<std::uint32_t> answers;  // per send, then 1
  ZynResult fail_at_send = ZYN_RESULT_OK;
  // When the number of recorded sends equals fail_index, that send returns fail_at_send and is not
  // recorded. SIZE_MAX leaves every send succeeding.
  std::size_t fail_index = SIZE_MAX;

  BlockSender sender() {
    return [this](const FlashWriteBlockInput& block, std::uint32_t& accepted) {
      if (sent.size() == fail_index) return fail_at_send;
      sent.push_back({block.Address, block.Length, {block.Data.begin(), block.Data.begin() + block.Length}});
      // With answers {0, 0, 0, 1}, the first three sends are refused and the fourth accepted.
      accepted = sent.size() <= answers.size() ? answers[sent.size() - 1] : 1;
      return ZYN_RESULT_OK;
    };
  }
};

class FirmwareTransfer : public FirmwareFiles {
 protected:
  // Checks the file first, then downloads in 4096-byte blocks, recording each progress report. The
  // callback returns true once `sent` reaches stop_after, which cancels the download. UINT32_MAX
  // never stops it.
  ZynFirmwareDownloadResult download(const std::filesystem::path& path, RecordingBoard& target,
                                     std::uint32_t stop_after = UINT32_MAX) {
    const ZynFirmwareCheckResult checked = check(path);
    ZynFirmwareDownloadResult result{};
    download_firmware(path, checked, 4096, target.sender(),
                      [&](std::uint32_t sent, std::uint32_t blocks) {
                        progress.emplace_back(sent, blocks);
                        return sent >= stop_after;
                      },
                      result);
    return result;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
};

TEST_F(FirmwareTransfer, BlocksLastLengthOffsetAndProgress) {
  struct Case {
    std::size_t payload;
    std::uint32_t blocks;
    std::uint32_t last_length;
    std::uint32_t first_offset;
  };
  // Blocks are ceil(payload / 4096), and the last block carries the remainder or a full 4096. For
  // example 4096 * 3 + 1 gives 4 blocks, the last of 1 byte. Payloads up to 0x1FFFFF start at
  // address 0x200000, while one of 0x200000 starts at 0.
  const Case cases[] = {
      {16, 1, 16, 0x200000},
      {4096 * 3, 3, 4096, 0x200000},
      {4096 * 3 + 1, 4, 1, 0x200000},
      {0x1FFFFF, 512, 4095, 0x200000},
      {0x200000, 512, 4096, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    progress.clear();
    const auto bytes = file_of("TMQ", "2.1.0.0", c.payload);
    RecordingBoard target;
    const ZynFirmwareDownloadResult result = download(write(bytes), target);
    EXPECT_EQ(result.outcome, ZYN_FIRMWARE_DOWNLOADED);
    EXPECT_STREQ(result.message, "Download OK. Firmware will be loaded after cold reset.");
    EXPECT_STREQ(result.caption, "Success");
    ASSERT_EQ(target.sent.size(), c.blocks);
    EXPECT_EQ(result.blocks_sent, c.blocks);
    std::vector<std::uint8_t> flashed;
    for (std::size_t i = 0; i < target.sent.size(); ++i) {
      EXPECT_EQ(target.sent[i].address, c.first_offset + 4096 * i);
      flashed.insert(flashed.end(), target.sent[i].data.begin(), target.sent[i].data.end());
    }
    // The flashed bytes are exactly the file after its 64-byte header, including the image's own
    // 16 bytes.
    EXPECT_EQ(flashed, std::vector<std::uint8_t>(bytes.begin() + 64, bytes.end()));
    if (c.blocks > 0) {
      EXPECT_EQ(target.sent.back().length, c.last_length);
    }
    // One report comes before the first block, as (0, blocks), then one after each block.
    ASSERT_EQ(progress.size(), c.blocks + 1u);
    EXPECT_EQ(progress.front(), std::make_pair(0u, c.blocks));
    // Every report but the last must stay below 100 percent.
    for (std::uint32_t i = 0; i + 1 < progress.size(); ++i)
      EXPECT_LT(100u * progress[i].first / std::max(c.blocks, 1u), 100u) << "100% only at the last block";
  }
}

TEST_F(FirmwareTransfer, RefusedBlocksAreSentUpToFourTimes) {
  // Two blocks, so the sends below count retries per block.
  const auto path = write(file_of("TMQ", "2.1.0.0", 4096 * 2));
  RecordingBoard three_refusals;
  three_refusals.answers = {0, 0, 0, 1};
  // Block 1 goes four times, refused thrice then accepted, and block 2 once: 5 sends in all.
  const ZynFirmwareDownloadResult continued = download(path, three_refusals);
  EXPECT_EQ(continued.outcome, ZYN_FIRMWARE_DOWNLOADED);
  EXPECT_EQ(three_refusals.sent.size(), 5u);

  RecordingBoard four_refusals;
  four_refusals.answers = {1, 0, 0, 0, 0};
  // Block 1 is accepted, then block 2 is refused four times; the download gives up with only one
  // block counted as sent.
  const ZynFirmwareDownloadResult refused = download(path, four_refusals);
  EXPECT_EQ(refused.outcome, ZYN_FIRMWARE_REFUSED);
  EXPECT_EQ(four_refusals.sent.size(), 5u);
  EXPECT_EQ(refused.blocks_sent, 1u);
  EXPECT_STREQ(refused.message,
               "Download failed,please try again or default FW will be loaded after cold reset.");
}

TEST_F(FirmwareTransfer, FailedRequestStopsAtOnceWithoutTheFinalPeriod) {
  RecordingBoard target;
  // The second send fails outright, so the first block is the only one recorded and no retry
  // follows.
  target.fail_index = 1;
  target.fail_at_send = ZYN_RESULT_NO_CONTROL_ACCESS;
  const ZynFirmwareDownloadResult result = download(write(file_of("TMQ", "2.1.0.0", 4096 * 3)), target);
  EXPECT_EQ(result.outcome, ZYN_FIRMWARE_REQUEST_FAILED);
  EXPECT_EQ(result.request_result, ZYN_RESULT_NO_CONTROL_ACCESS);
  EXPECT_EQ(target.sent.size(), 1u);
  EXPECT_STREQ(result.message, "Download failed,please try again or default FW will be loaded after cold reset");
}

TEST_F(FirmwareTransfer, StopBetweenBlocksSendsNoMore) {
  RecordingBoard target;
  // Reports come at sent = 0, 1 and 2. The callback returns true at 2, so no third block is sent.
  const ZynFirmwareDownloadResult result = download(write(file_of("TMQ", "2.1.0.0", 4096 * 5)), target, 2);
  EXPECT_EQ(result.outcome, ZYN_FIRMWARE_CANCELLED);
  EXPECT_EQ(target.sent.size(), 2u);
}

TEST_F(FirmwareTransfer, FileChangedSinceTheCheckIsRefusedBeforeSending) {
  const auto bytes = file_of("TMQ", "2.1.0.0", 5000);
  const auto path = write(bytes);
  // The check result is taken from the unchanged file and then reused after the file is altered.
  const ZynFirmwareCheckResult checked = check(path);
  auto changed = bytes;
  changed[3000] ^= 0xFF;
  write(changed);
  RecordingBoard target;
  ZynFirmwareDownloadResult result{};
  // A null progress callback is accepted.
  download_firmware(path, checked, 4096, target.sender(), nullptr, result);
  EXPECT_EQ(result.outcome, ZYN_FIRMWARE_FILE_CHANGED);
  EXPECT_TRUE(target.sent.empty());

  std::filesystem::remove(path);
  // The same check result, now for a removed file, gives CANNOT_OPEN.
  download_firmware(path, checked, 4096, target.sender(), nullptr, result);
  EXPECT_EQ(result.outcome, ZYN_FIRMWARE_CANNOT_OPEN);
  EXPECT_STREQ(result.message, "Fail to Load file ! ");
}

TEST_F(FirmwareTransfer, UnusableBlockSizeIsRefused) {
  const auto path = write(file_of("TMQ", "2.1.0.0", 100));
  const ZynFirmwareCheckResult checked = check(path);
  // 0 and 4097 are refused before any send, while 4096 works in the other tests.
  for (const std::uint32_t size : {0u, 4097u}) {
    RecordingBoard target;
    ZynFirmwareDownloadResult result{};
    download_firmware(path, checked, size, target.sender(), nullptr, result);
    EXPECT_EQ(result.outcome, ZYN_FIRMWARE_BAD_BLOCK_SIZE) << size;
    EXPECT_TRUE(target.sent.empty());
  }
}

}  // namespace
}  // namespace zyn::dll
