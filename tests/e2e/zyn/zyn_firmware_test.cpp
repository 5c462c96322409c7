// zyn firmware as a user runs it: a file made with pack, shown, checked and
// downloaded into a simulated board, which runs it after a cold restart; a
// download stopped halfway leaves the board's default firmware, and says so
// at the cold restart; files that are not whole never reach the board.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json_check.h"
#include "zyn_process.h"

namespace zyn::cli_test {
namespace {

class ZynFirmware : public ::testing::Test {
 protected:
  void SetUp() override {
    // One simulated board at switch 3, bus 1, slot 4. An ASSERT failure in SetUp skips the test
    // body; TearDown still runs.
    const ZynRun started = zyn({"kernel", "start", "--board", "switch=3,bus=1,slot=4"});
    ASSERT_EQ(started.exit_status, 0) << started.out << started.err;
  }
  // state_ is destroyed after TearDown, and its destructor also stops the kernel host; stopping it
  // twice is harmless for the test.
  void TearDown() override { zyn({"kernel", "stop"}); }

  // A firmware file made by zyn firmware pack from a payload of `bytes` bytes.
  std::string packed(const std::string& version, std::size_t bytes) {
    // The payload is named after the version, so packing the same version twice overwrites the
    // earlier file.
    const auto payload = state_.path() / ("payload-" + version);
    std::ofstream(payload, std::ios::binary) << std::string(bytes, 'p');
    const std::string file = (state_.path() / ("fw-" + version + ".bin")).string();
    const ZynRun run = zyn({"firmware", "pack", payload.string(), "--model", "TMQ-6608RX", "--version", version, "-o",
                            file});
    // EXPECT rather than ASSERT, so the path is returned even when packing fails, and the caller's
    // next step then fails on a missing file.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return file;
  }
  std::string listed_firmware() {
    const ZynRun list = zyn({"list", "--json"});
    const auto at = list.out.find("\"firmware\":\"");
    // When the key is missing, the raw output is returned instead, so the failing comparison shows
    // what zyn printed.
    if (at == std::string::npos) return list.out + list.err;
    // 12 is the length of the key text "firmware":" including its quotes and colon, so `start` is
    // the first character of the version string.
    const auto start = at + 12;
    return list.out.substr(start, list.out.find('"', start) - start);
  }

  // The kernel host's log, as `zyn kernel start` named it.
  std::string kernel_log() {
    // Returns the first .log file the iterator meets, whose order is unspecified, or an empty
    // string when there is none.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state_.path())) {
      if (entry.path().extension() != ".log") continue;
      std::ifstream in(entry.path());
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
    return {};
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = state_.path() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
  }
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // As a member it is built before SetUp runs, so ZYN_ROOT already points at this test's own
  // directory when the kernel starts.
  StateDirectory state_;
};

TEST_F(ZynFirmware, PackInfoCheckDownloadAndColdRestartShowTheNewVersion) {
  const std::string file = packed("1.2.0.0", 10000);
  const ZynRun info = zyn({"firmware", "info", file});
  ASSERT_EQ(info.exit_status, 0) << info.err;
  EXPECT_NE(info.out.find("Firmware version: 1.2.0.0"), std::string::npos) << info.out;
  // A 10000-byte payload packs into a 10016-byte image. 2 × 4096 = 8192 < 10016 ≤ 12288, so the
  // image takes 3 blocks.
  EXPECT_NE(info.out.find("10016 bytes, 3 blocks of 4096 bytes from flash offset 0x200000"), std::string::npos)
      << info.out;

  // The board by its bus:slot, as every board command takes it.
  const ZynRun check = zyn({"firmware", "check", "1:4", file, "--json"});
  ASSERT_EQ(check.exit_status, 0) << check.err;
  EXPECT_TRUE(is_json(check.out)) << check.out;
  EXPECT_NE(check.out.find(R"("device_version":"1.0.3.0","newer":true)"), std::string::npos) << check.out;

  // The board is given as 0 here; the version reported after the cold restart shows that this
  // reaches the same board as 1:4.
  const ZynRun download = zyn({"firmware", "download", "0", file});
  ASSERT_EQ(download.exit_status, 0) << download.err;
  EXPECT_NE(download.out.find("block 3/3 100%"), std::string::npos) << download.out;
  EXPECT_NE(download.out.find("Download OK. Firmware will be loaded after cold reset."), std::string::npos);

  // Until a cold restart the board keeps running the version it started with, as the download
  // message says.
  EXPECT_EQ(listed_firmware(), "1.0.3.0");
  ASSERT_EQ(zyn({"kernel", "board", "restart", "0", "--cold"}).exit_status, 0);
  EXPECT_EQ(listed_firmware(), "1.2.0.0");

  const ZynRun again = zyn({"firmware", "download", "0", file});
  // Downloading a version equal to the board's is refused with exit 1 unless --force is given.
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.err.find("is not newer than the board's 1.2.0.0; give --force"), std::string::npos) << again.err;
  const ZynRun forced = zyn({"firmware", "download", "0", file, "--force", "--json"});
  ASSERT_EQ(forced.exit_status, 0) << forced.err;
  std::istringstream lines(forced.out);
  // With --json the progress comes as one JSON object per line, so each line is checked alone.
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(is_json(line)) << line;
  EXPECT_NE(forced.out.find(R"({"blocks_sent":3,"blocks":3,"percent":100})"), std::string::npos) << forced.out;
}

TEST_F(ZynFirmware, RefusalsSayWhy) {
  // Same model as every file packed by `packed`; the expected message shows that major version 2
  // is refused as incompatible with this board's hardware.
  const std::string other_hardware = packed("2.0.0.0", 10);
  const ZynRun incompatible = zyn({"firmware", "check", "0", other_hardware});
  EXPECT_EQ(incompatible.exit_status, 1);
  EXPECT_NE(incompatible.err.find("This Firmware version is not compatible with the version of the hardware"),
            std::string::npos)
      << incompatible.err;

  const auto junk = state_.path() / "junk.bin";
  // 63 bytes of text are refused with the same message the file for another model gets.
  std::ofstream(junk) << std::string(63, 'x');
  const ZynRun short_file = zyn({"firmware", "check", "0", junk.string()});
  EXPECT_EQ(short_file.exit_status, 1);
  EXPECT_NE(short_file.err.find("This Firmware is not for the Device."), std::string::npos) << short_file.err;

  // A well-formed board address with no board at it is a refusal (exit 1). Arguments that cannot
  // be parsed are usage errors (exit 2): the word "zero", a version of only three parts, or a part
  // of 256.
  EXPECT_EQ(zyn({"firmware", "check", "9:9", other_hardware}).exit_status, 1);  // no board sits there
  EXPECT_EQ(zyn({"firmware", "check", "zero", other_hardware}).exit_status, 2);
  EXPECT_EQ(zyn({"firmware", "pack", junk.string(), "--model", "X", "--version", "1.2.3", "-o", "x"}).exit_status, 2);
  EXPECT_EQ(zyn({"firmware", "pack", junk.string(), "--model", "X", "--version", "1.2.3.256", "-o", "x"}).exit_status,
            2);
}

TEST_F(ZynFirmware, DownloadStoppedHalfwayIsRejectedAtTheColdRestartEverywhere) {
  // 0x3F0000 is 4,128,768 bytes, about 1008 blocks of 4096, which is long enough to stop the
  // download while only a few blocks are written.
  const std::string file = packed("1.3.0.0", 0x3F0000);  // about a thousand blocks from flash offset 0
  BackgroundZyn download({"firmware", "download", "0", file}, state_.path() / "download.out");
  // Waiting for block 5 makes sure part of the image is already in the flash before the stop.
  ASSERT_TRUE(eventually([&] { return download.output().find("block 5/") != std::string::npos; }))
      << download.output();
  // end(true) sends SIGINT; an interrupted download exits 1.
  EXPECT_EQ(download.end(true), 1) << download.output();
  const ZynRun restart = zyn({"kernel", "board", "restart", "0", "--cold"});
  // The partly written image is found at the cold restart. The restart exits 1 and names the
  // image, and the board goes on running 1.0.3.0.
  EXPECT_EQ(restart.exit_status, 1);
  EXPECT_NE(restart.err.find("image rejected: the image at 0x000000 (version 1.3.0.0"), std::string::npos)
      << restart.err;
  EXPECT_EQ(listed_firmware(), "1.0.3.0");
  const ZynRun board = zyn({"firmware", "info", "0"});
  EXPECT_EQ(board.exit_status, 0) << board.err;
  EXPECT_NE(board.out.find("runs firmware 1.0.3.0"), std::string::npos) << board.out;
  EXPECT_NE(board.out.find("image rejected: the image at 0x000000"), std::string::npos) << board.out;
  // The same rejection appears in three places: the restart's stderr, `firmware info` for the
  // board, and the kernel host's log, under the board's name 1:4.0.
  EXPECT_NE(kernel_log().find("board 1:4.0: image rejected: the image at 0x000000"), std::string::npos)
      << kernel_log();
}

// Cut short, changed, relabelled, for another board, larger than the flash:
// each is refused by info (where the file alone tells), by check, and by the
// download before its first block; the board keeps running what it ran.
TEST_F(ZynFirmware, FilesThatAreNotWholeOrNotForTheBoardNeverReachIt) {
  // The bytes of a file packed from a 10000-byte payload; every case below is derived from it.
  const std::string whole = contents(packed("1.2.0.0", 10000));
  std::string corrupted = whole;
  // Flips the lowest bit of one byte 5080 bytes into the file; the case expects a checksum
  // complaint.
  corrupted[64 + 16 + 5000] ^= 0x01;
  std::string relabelled = whole;
  relabelled[36 + 2] = '9';
  const auto other_payload = state_.path() / "other-payload";
  std::ofstream(other_payload, std::ios::binary) << std::string(100, 'o');
  const std::string other_board = (state_.path() / "other-board.bin").string();
  ASSERT_EQ(zyn({"firmware", "pack", other_payload.string(), "--model", "PCIE-1234", "--version", "1.2.0.0", "-o",
                 other_board})
                .exit_status,
            0);
  // The first 64 bytes of the whole file followed by 0x400001 = 4,194,305 bytes, one byte over 4
  // MiB.
  const std::string too_large = whole.substr(0, 64) + std::string(0x400001, 'x');
  struct Case {
    const char* name;
    std::string file;
    const char* says;
    // `firmware info` reads only the file. A well-formed file for another model passes it and is
    // refused only once a board is involved.
    bool info_refuses;
  };
  // "cut.bin" drops the last 4000 bytes, and the expected message counts 6000 of 10000.
  const Case cases[] = {
      {"truncated", write("cut.bin", whole.substr(0, whole.size() - 4000)),
       "cut short: its image has 6000 of its 10000 bytes", true},
      {"corrupted", write("changed.bin", corrupted), "damaged: its image's checksum is", true},
      {"relabelled", write("relabelled.bin", relabelled), "names version 1.9.0.0 but its image is version 1.2.0.0",
       true},
      {"larger than the flash", write("large.bin", too_large), "does not fit in the board's flash", true},
      {"for another board", other_board, "This Firmware is not for the Device.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZynRun info = zyn({"firmware", "info", c.file});
    EXPECT_EQ(info.exit_status, c.info_refuses ? 1 : 0) << info.out << info.err;
    if (c.info_refuses) {
      EXPECT_NE(info.err.find(c.says), std::string::npos) << info.err;
    }
    const ZynRun check = zyn({"firmware", "check", "0", c.file});
    EXPECT_EQ(check.exit_status, 1);
    EXPECT_NE(check.err.find(c.says), std::string::npos) << check.err;
    const ZynRun download = zyn({"firmware", "download", "0", c.file, "--force"});
    EXPECT_EQ(download.exit_status, 1);
    EXPECT_NE(download.err.find(c.says), std::string::npos) << download.err;
    // No progress line on stdout shows that the refusal came before the first block.
    EXPECT_EQ(download.out.find("block"), std::string::npos) << "no block was sent: " << download.out;
  }
  // The absence of this file in the state directory is taken as proof that no block reached the
  // flash of the board at bus 1, slot 4.
  EXPECT_FALSE(std::filesystem::exists(state_.path() / "flash-1-4.bin")) << "nothing reached the flash";
  const ZynRun restart = zyn({"kernel", "board", "restart", "0", "--cold"});
  EXPECT_EQ(restart.exit_status, 0) << restart.err;
  // After a cold restart the board still runs its default firmware.
  EXPECT_EQ(listed_firmware(), "1.0.3.0");
}

// A board that never takes a block: a second Ctrl-C, or the time limit,
// withdraws the block in progress, and the board is free for the next command.
TEST_F(ZynFirmware, AHungBlockIsWithdrawnBySecondCtrlCOrTheTimeLimit) {
  const std::string file = packed("1.2.0.0", 10000);
  // The simulated board at 0 never finishes a block, so the download hangs on its first one.
  ASSERT_EQ(zyn({"sim", "fault", "0", "flash-never-ready"}).exit_status, 0);
  {
    BackgroundZyn download({"firmware", "download", "0", file}, state_.path() / "hung.out");
    // "block 0/3" is printed before the first block is taken, so its presence means the download
    // is waiting on the board.
    ASSERT_TRUE(eventually([&] { return download.output().find("block 0/3") != std::string::npos; }))
        << download.output();
    // The first Ctrl-C only prompts; end(true) then sends the second one, which withdraws the
    // block and makes the download exit 1.
    download.interrupt();
    ASSERT_TRUE(eventually([&] { return download.output().find("Ctrl-C again") != std::string::npos; }))
        << download.output();
    EXPECT_EQ(download.end(true), 1) << download.output();
    EXPECT_NE(download.output().find("Ctrl-C again: the block in progress is withdrawn"), std::string::npos)
        << download.output();
  }
  // The board still works on the withdrawn block until its fault clears.
  ASSERT_EQ(zyn({"sim", "clear-faults", "0"}).exit_status, 0);
  // The fault is raised again so the second download also hangs, this time until --block-timeout.
  ASSERT_EQ(zyn({"sim", "fault", "0", "flash-never-ready"}).exit_status, 0);
  // With a 1-second limit per block, the download gives up by itself and exits 1.
  const ZynRun limited = zyn({"firmware", "download", "0", file, "--block-timeout", "1"});
  EXPECT_EQ(limited.exit_status, 1) << limited.out;
  EXPECT_NE(limited.err.find("did not answer a block within 1 s: the block in progress is withdrawn"),
            std::string::npos)
      << limited.err;
  EXPECT_EQ(zyn({"sim", "clear-faults", "0"}).exit_status, 0);
  // A full download succeeding once the fault is cleared shows that neither way of withdrawing a
  // block left the board busy.
  const ZynRun after = zyn({"firmware", "download", "0", file});
  EXPECT_EQ(after.exit_status, 0) << after.err;
}

// The board runs the image of the last download, not an older one it still holds.
TEST_F(ZynFirmware, ALargeImageAfterASmallOneRuns) {
  // A 20000-byte payload packs into a small image, loaded first so that an older image sits on the
  // board.
  ASSERT_EQ(zyn({"firmware", "download", "0", packed("1.1.0.0", 20000)}).exit_status, 0);
  ASSERT_EQ(zyn({"kernel", "board", "restart", "0", "--cold"}).exit_status, 0);
  ASSERT_EQ(listed_firmware(), "1.1.0.0");
  // 0x1FFFF0 plus the 16 bytes that packing adds (10000 became 10016 above) is exactly 0x200000, 2
  // MiB, so this image reaches into the user area.
  const ZynRun large = zyn({"firmware", "download", "0", packed("1.2.0.0", 0x1FFFF0)});
  ASSERT_EQ(large.exit_status, 0) << large.err;
  EXPECT_NE(large.out.find("covers the flash's user area"), std::string::npos) << large.out;
  const ZynRun restart = zyn({"kernel", "board", "restart", "0", "--cold"});
  EXPECT_EQ(restart.exit_status, 0) << restart.err;
  EXPECT_EQ(listed_firmware(), "1.2.0.0");
}

// A large image covers the user area: a user-area write after its download is
// refused with the reason, and the next cold restart still runs the image. A
// smaller image gives the user area back.
TEST_F(ZynFirmware, AUserAreaWriteThatWouldBreakALargeImageIsRefused) {
  ASSERT_EQ(zyn({"firmware", "download", "0", packed("1.2.0.0", 0x1FFFF0)}).exit_status, 0);
  // With a 2 MiB image downloaded, a write at user-area offset 0x1234 is refused with exit 1 and
  // the reason below.
  const ZynRun refused = zyn({"user-area", "0", "write", "0x1234", "hello"});
  EXPECT_EQ(refused.exit_status, 1) << refused.out;
  EXPECT_NE(refused.err.find("the user area was not written"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("download an image under 2 MiB first"), std::string::npos) << refused.err;
  const ZynRun restart = zyn({"kernel", "board", "restart", "0", "--cold"});
  EXPECT_EQ(restart.exit_status, 0) << restart.err;
  EXPECT_EQ(listed_firmware(), "1.2.0.0");

  // After a 20000-byte image, the same user-area write succeeds, and a cold restart runs 1.3.0.0.
  ASSERT_EQ(zyn({"firmware", "download", "0", packed("1.3.0.0", 20000)}).exit_status, 0);
  const ZynRun written = zyn({"user-area", "0", "write", "0x1234", "hello"});
  EXPECT_EQ(written.exit_status, 0) << written.err;
  ASSERT_EQ(zyn({"kernel", "board", "restart", "0", "--cold"}).exit_status, 0);
  EXPECT_EQ(listed_firmware(), "1.3.0.0");
}

}  // namespace
}  // namespace zyn::cli_test
