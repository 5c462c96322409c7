/*
 * Drives the board's flash mailbox the way the driver does. Address, length, data bytes and a
 * 32-bit byte-sum checksum go into the flash window, then a write or read command starts a busy
 * period timed on the test clock. The tests check four things. A write lands only after its busy
 * time. A wrong sum, a bad range, an overlong length or a failed sync leaves the status 0 and the
 * flash unchanged. A command issued while busy is dropped. Contents persist in a per-board file
 * whose name may not leave the state directory.
 */
#include <numeric>

#include "board_fixture.h"

namespace zyn::board::test {
namespace {

namespace flash = regs::flash;

class FlashTest : public BoardTest {
 protected:
  std::uint32_t mailbox_status() { return read32(regs::kFlashWindow, flash::kStatus); }

  // Loads the mailbox as the driver does and issues the write command.
  void command_write(std::uint32_t address, const std::vector<std::uint8_t>& data, std::uint32_t checksum) {
    write32(regs::kFlashWindow, flash::kAddress, address);
    write32(regs::kFlashWindow, flash::kLength, static_cast<std::uint32_t>(data.size()));
    for (std::size_t i = 0; i < data.size(); ++i) write8(regs::kFlashWindow, flash::kData + i, data[i]);
    write32(regs::kFlashWindow, flash::kChecksum, checksum);
    write32(regs::kFlashWindow, flash::kCommand, flash::kCmdWrite);
  }
  // Issues the write and advances the clock by the configured busy time, so the status then holds
  // the write's result.
  void write_and_wait(std::uint32_t address, const std::vector<std::uint8_t>& data, std::uint32_t checksum) {
    command_write(address, data, checksum);
    clock.advance(default_config().flash_write_busy);
  }
  std::vector<std::uint8_t> read_back(std::uint32_t address, std::uint32_t length) {
    write32(regs::kFlashWindow, flash::kAddress, address);
    write32(regs::kFlashWindow, flash::kLength, length);
    write32(regs::kFlashWindow, flash::kCommand, flash::kCmdRead);
    // Waits the read's busy time; the data registers are read only after the busy bit has cleared.
    clock.advance(default_config().flash_read_busy);
    EXPECT_EQ(mailbox_status() & flash::kStatusBusy, 0u);
    std::vector<std::uint8_t> data(length);
    for (std::uint32_t i = 0; i < length; ++i) data[i] = read8(regs::kFlashWindow, flash::kData + i);
    return data;
  }
  static std::uint32_t sum(const std::vector<std::uint8_t>& data) {
    // The std::uint32_t initial value makes the accumulation 32 bits wide; 4096 bytes of 0xFF sum
    // to 0xFF000, which an 8-bit start would wrap to 0x00.
    return std::accumulate(data.begin(), data.end(), std::uint32_t{0});
  }

  // Nine bytes, the length every read-back and flash_contents check below uses.
  const std::vector<std::uint8_t> user_area{0x78, 0x56, 0x34, 0x12, 'h', 'e', 'l', 'l', 'o'};
};

TEST_F(FlashTest, WriteWithMatchingChecksumProgramsTheFlashAfterTheBusyTime) {
  command_write(flash::kUserArea, user_area, sum(user_area));
  EXPECT_EQ(mailbox_status(), flash::kStatusBusy);
  // One nanosecond short of the busy time the write is still pending; the final nanosecond
  // completes it.
  clock.advance(default_config().flash_write_busy - 1ns);
  EXPECT_EQ(mailbox_status(), flash::kStatusBusy);
  clock.advance(1ns);
  EXPECT_EQ(mailbox_status(), flash::kStatusWriteOk);
  EXPECT_EQ(board->flash_contents(flash::kUserArea, 9), user_area);
  EXPECT_EQ(read_back(flash::kUserArea, 9), user_area);
  EXPECT_EQ(mailbox_status(), flash::kStatusWriteOk) << "a read keeps the write's result";
}

TEST_F(FlashTest, WriteIsRefusedUnlessChecksumAndRangeAreRight) {
  const std::vector<std::uint8_t> block(flash::kDataSize, 0xFF);
  const std::vector<std::uint8_t> zeros(flash::kDataSize, 0x00);
  struct Case {
    const char* name;
    std::uint32_t address;
    const std::vector<std::uint8_t>* data;
    std::uint32_t checksum;
    bool ok;
  };
  // A 4096-byte block of 0xFF sums to 0xFF000, and only that full 32-bit value is accepted. A
  // block may end exactly at kFlashSize, but one starting a byte later runs past it.
  const std::vector<Case> cases{
      {"full 32-bit sum of 4096 x 0xFF", flash::kFirmwareImage1, &block, 0xFF000, true},
      {"sum cut to 16 bits", flash::kFirmwareImage1, &block, 0xF000, false},
      {"sum cut to 8 bits", flash::kFirmwareImage1, &block, 0x00, false},
      {"wrong sum of zeros", flash::kFirmwareImage0, &zeros, 1, false},
      {"zeros", flash::kFirmwareImage0, &zeros, 0, true},
      {"last block of the flash", flash::kFlashSize - flash::kDataSize, &zeros, 0, true},
      {"beyond the end of the flash", flash::kFlashSize - flash::kDataSize + 1, &zeros, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case first records a successful write, so a refused write shows as the status falling
    // from WriteOk to 0.
    write_and_wait(flash::kUserArea, user_area, sum(user_area));  // a success to be replaced
    write_and_wait(c.address, *c.data, c.checksum);
    EXPECT_EQ(mailbox_status(), c.ok ? flash::kStatusWriteOk : 0u);
  }
}

TEST_F(FlashTest, FailedWriteLeavesTheFlashAlone) {
  write_and_wait(flash::kUserArea, user_area, sum(user_area));
  const std::vector<std::uint8_t> other{1, 2, 3, 4};
  write_and_wait(flash::kUserArea, other, sum(other) + 1);
  EXPECT_EQ(mailbox_status(), 0u);
  EXPECT_EQ(board->flash_contents(flash::kUserArea, 9), user_area);
}

TEST_F(FlashTest, LongerDataThanTheWindowIsRefused) {
  write32(regs::kFlashWindow, flash::kAddress, 0);
  write32(regs::kFlashWindow, flash::kLength, flash::kDataSize + 1);
  write32(regs::kFlashWindow, flash::kChecksum, 0);
  write32(regs::kFlashWindow, flash::kCommand, flash::kCmdWrite);
  // The overlong length is refused; any wait leaves the status 0.
  clock.advance(1ms);
  EXPECT_EQ(mailbox_status(), 0u);
}

TEST_F(FlashTest, CommandWhileBusyIsIgnored) {
  command_write(flash::kUserArea, user_area, sum(user_area));
  write32(regs::kFlashWindow, flash::kAddress, 0);
  // A read command during the write's busy period is dropped: the status still reports the write
  // and the flash holds its bytes.
  write32(regs::kFlashWindow, flash::kCommand, flash::kCmdRead);
  clock.advance(default_config().flash_write_busy);
  EXPECT_EQ(mailbox_status(), flash::kStatusWriteOk);
  EXPECT_EQ(board->flash_contents(flash::kUserArea, 9), user_area);
}

TEST_F(FlashTest, ContentsSurviveARestartAndStayWithTheirBoard) {
  write_and_wait(flash::kUserArea, user_area, sum(user_area));
  EXPECT_TRUE(std::filesystem::exists(state.path() / "flash-2-7.bin"));
  make_board();  // the same board, restarted
  EXPECT_EQ(read_back(flash::kUserArea, 9), user_area);

  BoardConfig elsewhere = default_config();
  elsewhere.location.slot = 8;
  make_board(elsewhere);  // another board's flash is its own
  // A board in another slot gets its own file, whose unwritten flash reads 0xFF.
  EXPECT_EQ(read_back(flash::kUserArea, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

  BoardConfig named = elsewhere;
  named.flash_name = "2-7";  // a name follows a board to another slot
  make_board(named);
  EXPECT_EQ(read_back(flash::kUserArea, 9), user_area);
}

TEST_F(FlashTest, WriteThatCannotBeSyncedIsNotReportedDone) {
  // A flash file that takes the bytes but cannot make them durable.
  std::filesystem::create_symlink("/dev/null", state.path() / "flash-2-7.bin");
  make_board();
  write_and_wait(flash::kUserArea, user_area, sum(user_area));
  // Both the status and the board's own view of the flash stay unwritten, so a write is reported
  // done only once it is durable in the file.
  EXPECT_EQ(mailbox_status(), 0u);
  EXPECT_EQ(board->flash_contents(flash::kUserArea, 9), std::vector<std::uint8_t>(9, 0xFF));
}

TEST_F(FlashTest, FlashNamesThatLeaveTheDirectoryAreRefused) {
  // The names hold a parent step, a path separator, a leading dot or a space; the Board
  // constructor throws std::invalid_argument for each.
  for (const char* name : {"../x", "a/b", ".hidden", "a b"}) {
    BoardConfig config = default_config();
    config.flash_name = name;
    EXPECT_THROW(Board(config, clock), std::invalid_argument) << name;
  }
}

}  // namespace
}  // namespace zyn::board::test
