// The mailbox stays claimed until the board reports it idle: a command the
// driver stopped waiting for (a withdrawn firmware block, a user-area command
// that timed out busy) keeps every next command off the busy mailbox.
#include <ostream>
#include <string>
#include <vector>

#include "flash_fixture.h"

namespace zyn::sys::test {
namespace {

// How a command is left on the never-ready board with nobody waiting for it.
enum class LeftBusy { WithdrawnBlock, TimedOutUserAreaWrite };

std::string name_of(LeftBusy left) {
  return left == LeftBusy::WithdrawnBlock ? "WithdrawnBlock" : "TimedOutUserAreaWrite";
}
void PrintTo(LeftBusy left, std::ostream* os) { *os << name_of(left); }

class MailboxLeftBusy : public FlashTest, public ::testing::WithParamInterface<LeftBusy> {
 protected:
  void leave_busy() {
    if (GetParam() == LeftBusy::WithdrawnBlock) {
      withdraw_a_block();
    } else {
      time_out_a_user_area_write();
    }
  }
  void withdraw_a_block() {
    const kf::SentRequest sent = write_block(flash::kFirmwareImage1, pattern(256, 4));
    ASSERT_TRUE(mailbox_busy_soon());
    bench.close(control);
    ASSERT_TRUE(sent.wait());
    ASSERT_TRUE(bench.settle()) << "the worker ends once the block is withdrawn";
    control = bench.open(*device_, kf::kGenericRead | kf::kGenericWrite);
  }
  void time_out_a_user_area_write() {
    ASSERT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag()).status(), ResultBoardCommandFailed);
  }
  static std::vector<std::byte> tag() {
    std::vector<std::byte> bytes;
    append_u32(bytes, 0x5A5A0001);
    return bytes;
  }
};

TEST_P(MailboxLeftBusy, NextCommandsWaitForTheBoardNotForTheDriver) {
  board_->inject(board::Fault::flash_never_ready());
  leave_busy();
  ASSERT_NE(mailbox(flash::kStatus) & flash::kStatusBusy, 0u);
  const std::uint32_t address = mailbox(flash::kAddress);
  const std::uint32_t length = mailbox(flash::kLength);

  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag()).status(), ResultBoardCommandFailed);
  EXPECT_EQ(finished(reader, IOCTL_USER_AREA_READ, tag(), 28).status(), ResultBoardCommandFailed);
  const kf::SentRequest block = write_block(flash::kFirmwareImage0, pattern(16, 1));
  ASSERT_TRUE(block.wait());
  EXPECT_EQ(block.status(), ResultBoardCommandFailed);
  EXPECT_EQ(mailbox(flash::kAddress), address) << "nothing was written onto the busy mailbox";
  EXPECT_EQ(mailbox(flash::kLength), length);

  board_->clear_fault(board::FaultKind::FlashNeverReady);
  EXPECT_EQ(finished(control, IOCTL_USER_AREA_WRITE, tag()).status(), ResultOk) << "the board is idle again";
  const kf::SentRequest next = write_block(flash::kFirmwareImage0, pattern(16, 1));
  ASSERT_TRUE(next.wait());
  EXPECT_EQ(word_at(next.output(), 0), 1u);
}

INSTANTIATE_TEST_SUITE_P(, MailboxLeftBusy, ::testing::Values(LeftBusy::WithdrawnBlock, LeftBusy::TimedOutUserAreaWrite),
                         [](const auto& test_case) { return name_of(test_case.param); });

}  // namespace
}  // namespace zyn::sys::test
