// zyn firmware as a user runs it: a file made with pack, shown, checked and
// downloaded into a simulated board, which runs it after a cold restart; a
// download stopped halfway leaves the board's default firmware.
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
    const ZynRun started = zyn({"kernel", "start", "--board", "switch=3,bus=1,slot=4"});
    ASSERT_EQ(started.exit_status, 0) << started.out << started.err;
  }
  void TearDown() override { zyn({"kernel", "stop"}); }

  // A firmware file made by zyn firmware pack from a payload of `bytes` bytes.
  std::string packed(const std::string& version, std::size_t bytes) {
    const auto payload = state_.path() / ("payload-" + version);
    std::ofstream(payload, std::ios::binary) << std::string(bytes, 'p');
    const std::string file = (state_.path() / ("fw-" + version + ".bin")).string();
    const ZynRun run = zyn({"firmware", "pack", payload.string(), "--model", "TMQ-6608RX", "--version", version, "-o",
                            file});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return file;
  }
  std::string listed_firmware() {
    const ZynRun list = zyn({"list", "--json"});
    const auto at = list.out.find("\"firmware\":\"");
    if (at == std::string::npos) return list.out + list.err;
    const auto start = at + 12;
    return list.out.substr(start, list.out.find('"', start) - start);
  }

  StateDirectory state_;
};

TEST_F(ZynFirmware, PackInfoCheckDownloadAndColdRestartShowTheNewVersion) {
  const std::string file = packed("1.2.0.0", 10000);
  const ZynRun info = zyn({"firmware", "info", file});
  ASSERT_EQ(info.exit_status, 0) << info.err;
  EXPECT_NE(info.out.find("Firmware version: 1.2.0.0"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("10016 bytes, 3 blocks of 4096 bytes from flash offset 0x200000"), std::string::npos)
      << info.out;

  // The board by its bus:slot, as every board command takes it.
  const ZynRun check = zyn({"firmware", "check", "1:4", file, "--json"});
  ASSERT_EQ(check.exit_status, 0) << check.err;
  EXPECT_TRUE(is_json(check.out)) << check.out;
  EXPECT_NE(check.out.find(R"("device_version":"1.0.3.0","newer":true)"), std::string::npos) << check.out;

  const ZynRun download = zyn({"firmware", "download", "0", file});
  ASSERT_EQ(download.exit_status, 0) << download.err;
  EXPECT_NE(download.out.find("block 3/3 100%"), std::string::npos) << download.out;
  EXPECT_NE(download.out.find("Download OK. Firmware will be loaded after cold reset."), std::string::npos);

  EXPECT_EQ(listed_firmware(), "1.0.3.0");
  ASSERT_EQ(zyn({"kernel", "board", "restart", "0", "--cold"}).exit_status, 0);
  EXPECT_EQ(listed_firmware(), "1.2.0.0");

  const ZynRun again = zyn({"firmware", "download", "0", file});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.err.find("is not newer than the board's 1.2.0.0; give --force"), std::string::npos) << again.err;
  const ZynRun forced = zyn({"firmware", "download", "0", file, "--force", "--json"});
  ASSERT_EQ(forced.exit_status, 0) << forced.err;
  std::istringstream lines(forced.out);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(is_json(line)) << line;
  EXPECT_NE(forced.out.find(R"({"blocks_sent":3,"blocks":3,"percent":100})"), std::string::npos) << forced.out;
}

TEST_F(ZynFirmware, RefusalsSayWhy) {
  const std::string other_hardware = packed("2.0.0.0", 10);
  const ZynRun incompatible = zyn({"firmware", "check", "0", other_hardware});
  EXPECT_EQ(incompatible.exit_status, 1);
  EXPECT_NE(incompatible.err.find("This Firmware version is not compatible with the version of the hardware"),
            std::string::npos)
      << incompatible.err;

  const auto junk = state_.path() / "junk.bin";
  std::ofstream(junk) << std::string(63, 'x');
  const ZynRun short_file = zyn({"firmware", "check", "0", junk.string()});
  EXPECT_EQ(short_file.exit_status, 1);
  EXPECT_NE(short_file.err.find("This Firmware is not for the Device."), std::string::npos) << short_file.err;

  EXPECT_EQ(zyn({"firmware", "check", "9:9", other_hardware}).exit_status, 1);  // no board sits there
  EXPECT_EQ(zyn({"firmware", "check", "zero", other_hardware}).exit_status, 2);
  EXPECT_EQ(zyn({"firmware", "pack", junk.string(), "--model", "X", "--version", "1.2.3", "-o", "x"}).exit_status, 2);
  EXPECT_EQ(zyn({"firmware", "pack", junk.string(), "--model", "X", "--version", "1.2.3.256", "-o", "x"}).exit_status,
            2);
}

TEST_F(ZynFirmware, DownloadStoppedHalfwayLeavesTheDefaultFirmwareAfterAColdRestart) {
  const std::string file = packed("1.3.0.0", 0x3F0000);  // about a thousand blocks from flash offset 0
  BackgroundZyn download({"firmware", "download", "0", file}, state_.path() / "download.out");
  ASSERT_TRUE(eventually([&] { return download.output().find("block 5/") != std::string::npos; }))
      << download.output();
  EXPECT_EQ(download.end(true), 1) << download.output();
  ASSERT_EQ(zyn({"kernel", "board", "restart", "0", "--cold"}).exit_status, 0);
  EXPECT_EQ(listed_firmware(), "1.0.3.0");
}

}  // namespace
}  // namespace zyn::cli_test
