/*
 * Injects each kind of Fault into the fixture's board and checks what it does and how clearing it
 * ends it. It covers a flash that stays busy, flash writes that fail a set number of times, a
 * window dropped from the resource list, a fixed signature and a wrong kind answer. It also covers
 * an interrupt that relatches after acknowledges, and a line raised with no status. Fault names
 * must round-trip, and faults with a bad window or no bits are refused.
 */
#include "board_fixture.h"

namespace zyn::board::test {
namespace {

namespace flash = regs::flash;
namespace ident = regs::ident;

using FaultsTest = BoardTest;

// Sets address and length before the four data bytes and checksum, and writes the command last.
void command_user_area_write(Board& board) {
  board.write(regs::kFlashWindow, flash::kAddress, 4, flash::kUserArea);
  board.write(regs::kFlashWindow, flash::kLength, 4, 4);
  for (std::uint32_t i = 0; i < 4; ++i) board.write(regs::kFlashWindow, flash::kData + i, 1, 1);
  board.write(regs::kFlashWindow, flash::kChecksum, 4, 4);
  board.write(regs::kFlashWindow, flash::kCommand, 4, flash::kCmdWrite);
}

TEST_F(FaultsTest, FlashNeverReadyStaysBusyUntilCleared) {
  board->inject(Fault::flash_never_ready());
  command_user_area_write(*board);
  // Ten seconds is far longer than the 1 ms after which a write normally finishes, yet the status
  // stays busy. Clearing the fault makes the very next read report the write as done.
  clock.advance(std::chrono::seconds(10));
  EXPECT_EQ(read32(regs::kFlashWindow, flash::kStatus), flash::kStatusBusy);
  board->clear_fault(FaultKind::FlashNeverReady);
  EXPECT_EQ(read32(regs::kFlashWindow, flash::kStatus), flash::kStatusWriteOk);
}

TEST_F(FaultsTest, FlashFailsTheNextWritesOnly) {
  board->inject(Fault::flash_fail_writes(2));
  // The two failed writes leave a status of 0, neither busy nor done. The two after them succeed
  // and leave four bytes of 1 in the user area.
  for (const std::uint32_t expected : {0u, 0u, flash::kStatusWriteOk, flash::kStatusWriteOk}) {
    command_user_area_write(*board);
    clock.advance(1ms);
    EXPECT_EQ(read32(regs::kFlashWindow, flash::kStatus), expected);
  }
  EXPECT_EQ(board->flash_contents(flash::kUserArea, 4), (std::vector<std::uint8_t>{1, 1, 1, 1}));
}

TEST_F(FaultsTest, MissingWindowLeavesTheResourceList) {
  board->inject(Fault::window_missing(2));
  const auto resources = board->raw_resources();
  // Four windows plus the interrupt make five entries, and dropping window 2 leaves four.
  ASSERT_EQ(resources.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(resources[i].type, kf::ResourceType::Memory);
    EXPECT_NE(resources[i].start, board->window(2).physical);
  }
  EXPECT_EQ(resources.back().type, kf::ResourceType::Interrupt);
  board->clear_faults();
  EXPECT_EQ(board->raw_resources().size(), 5u);
}

TEST_F(FaultsTest, WrongSignatureDoesNotAlternate) {
  board->inject(Fault::wrong_signature(0xA5));
  EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kSignature), 0xA5);
  EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kSignature), 0xA5);
  board->clear_fault(FaultKind::WrongSignature);
  const std::uint8_t first = read8(regs::kIdentificationWindow, ident::kSignature);
  // Without the fault, consecutive signature reads alternate between a value and its bitwise
  // complement. The fault pins it to 0xA5.
  EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kSignature), static_cast<std::uint8_t>(~first));
}

TEST_F(FaultsTest, WrongKindAnswersForOneWindow) {
  board->inject(Fault::wrong_kind(3, 4));
  // After a read of the flash or client window the kind register answers the injected 4. After a
  // read of the I/O window it answers 2.
  read8(regs::kFlashWindow, 0);
  EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kKind), 4);
  read8(regs::kClientWindow, 0);
  EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kKind), 4);
  read8(regs::kIoWindow, 0);
  EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kKind), 2);
}

TEST_F(FaultsTest, InterruptStormRelatchesAfterEveryAcknowledge) {
  const std::uint32_t bits = 1u << io::di_interrupt_bit(1);
  board->inject(Fault::interrupt_storm(bits, 3));
  // A storm count of 3 relatches the bits after each of three acknowledges, and the fourth
  // acknowledge leaves them clear.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(status(), bits);
    acknowledge(bits);
    EXPECT_TRUE(board->interrupt_asserted()) << "acknowledge " << i;
  }
  acknowledge(bits);
  EXPECT_EQ(status(), 0u);
  // The line stays asserted through every relatch, so it records just one rise and one fall.
  EXPECT_EQ(line.changes(), (std::vector<bool>{true, false}));

  // A count of 0 relatches after every acknowledge until the fault is cleared.
  board->inject(Fault::interrupt_storm(bits, 0));  // endless until cleared
  for (int i = 0; i < 50; ++i) acknowledge(bits);
  EXPECT_TRUE(board->interrupt_asserted());
  board->clear_fault(FaultKind::InterruptStorm);
  acknowledge(bits);
  EXPECT_FALSE(board->interrupt_asserted());
}

TEST_F(FaultsTest, SpuriousInterruptHasNoStatusAndEndsAtTheStatusRead) {
  // Injection raises the line at once, and reading the empty status drops it.
  board->inject(Fault::spurious_interrupt());
  EXPECT_TRUE(line.level());
  EXPECT_EQ(status(), 0u);
  EXPECT_FALSE(line.level());
  EXPECT_EQ(line.changes(), (std::vector<bool>{true, false}));
}

TEST_F(FaultsTest, FaultsAreNamed) {
  for (const FaultKind kind : {FaultKind::FlashNeverReady, FaultKind::FlashFailWrites, FaultKind::WindowMissing,
                               FaultKind::WrongSignature, FaultKind::WrongKind, FaultKind::InterruptStorm,
                               FaultKind::SpuriousInterrupt})
    EXPECT_EQ(fault_kind_from_name(fault_name(kind)), kind);
  // An unknown name yields no kind instead of throwing.
  EXPECT_EQ(fault_kind_from_name("flash-on-fire"), std::nullopt);
  EXPECT_THROW(board->inject(Fault::window_missing(4)), std::invalid_argument);
  EXPECT_THROW(board->inject(Fault::interrupt_storm(0, 1)), std::invalid_argument);
}

}  // namespace
}  // namespace zyn::board::test
