#include <sys/mman.h>

#include <string>

#include "board_fixture.h"

namespace zyn::board::test {
namespace {

using DigitalIoTest = BoardTest;

constexpr std::uint32_t kBlock = io::kCtrlBlockEnable;

void program_block(Board& board, std::size_t port, std::uint32_t control, std::uint32_t configuration) {
  board.write(regs::kIoWindow, io::int_block(port) + io::kIntConfig, 4, configuration);
  board.write(regs::kIoWindow, io::int_block(port) + io::kIntControl, 4, control);
}

std::uint32_t cfg(std::uint8_t pattern, std::uint8_t compared, std::uint8_t watched) {
  return std::uint32_t{pattern} | std::uint32_t{compared} << 8 | std::uint32_t{watched} << 16;
}

// Each source of each port: program the block, drive the port from `from` to
// `to`, and expect exactly `fires` of the port's status bit.
struct SourceCase {
  std::string name;
  std::uint32_t control;
  std::uint32_t configuration;
  std::uint8_t from;
  std::uint8_t to;
  std::uint32_t (*bit)(std::size_t);
  bool fires;
};

TEST_F(DigitalIoTest, EachSourceLatchesItsStatusBitAndRaisesTheLine) {
  const std::vector<SourceCase> cases{
      {"rising edge, rising selected", io::kCtrlDiInterruptEnable | kBlock, 0, 0x00, 0x01, io::di_interrupt_bit, true},
      {"falling edge, rising selected", io::kCtrlDiInterruptEnable | kBlock, 0, 0x01, 0x00, io::di_interrupt_bit,
       false},
      {"falling edge, falling selected", io::kCtrlDiInterruptEnable | io::kCtrlFallingEdge | kBlock, 0, 0x01, 0x00,
       io::di_interrupt_bit, true},
      {"rising edge, falling selected", io::kCtrlDiInterruptEnable | io::kCtrlFallingEdge | kBlock, 0, 0x00, 0x01,
       io::di_interrupt_bit, false},
      {"other bit than bit 0", io::kCtrlDiInterruptEnable | kBlock, 0, 0x00, 0xFE, io::di_interrupt_bit, false},
      {"DI interrupt without block enable", io::kCtrlDiInterruptEnable, 0, 0x00, 0x01, io::di_interrupt_bit, false},
      {"watched bit changes", io::kCtrlStatusChangeEnable | kBlock, cfg(0, 0, 0x0C), 0x00, 0x08,
       io::status_change_bit, true},
      {"unwatched bit changes", io::kCtrlStatusChangeEnable | kBlock, cfg(0, 0, 0x0C), 0x00, 0xF3,
       io::status_change_bit, false},
      {"status change without enable", kBlock, cfg(0, 0, 0xFF), 0x00, 0xFF, io::status_change_bit, false},
      {"compared bits come to match", io::kCtrlPatternMatchEnable | kBlock, cfg(0x05, 0x0F, 0), 0x00, 0xA5,
       io::pattern_match_bit, true},
      {"compared bits stay matched", io::kCtrlPatternMatchEnable | kBlock, cfg(0x05, 0x0F, 0), 0x05, 0xF5,
       io::pattern_match_bit, false},
      {"compared bits differ", io::kCtrlPatternMatchEnable | kBlock, cfg(0x05, 0x0F, 0), 0x00, 0x04,
       io::pattern_match_bit, false},
      {"pattern match without block enable", io::kCtrlPatternMatchEnable, cfg(0x05, 0x0F, 0), 0x00, 0x05,
       io::pattern_match_bit, false},
  };
  for (std::size_t port = 0; port < 2; ++port) {
    for (const SourceCase& c : cases) {
      SCOPED_TRACE("port " + std::to_string(port) + ": " + c.name);
      make_board();
      board->set_di(port, c.from);
      program_block(*board, port, c.control, c.configuration);
      ASSERT_EQ(status(), 0u);
      board->set_di(port, c.to);
      const std::uint32_t expected = c.fires ? 1u << c.bit(port) : 0u;
      EXPECT_EQ(status(), expected);
      EXPECT_EQ(board->interrupt_asserted(), c.fires);
      EXPECT_EQ(line.level(), c.fires);
      acknowledge(status());
      EXPECT_EQ(status(), 0u);
      EXPECT_FALSE(line.level());
    }
  }
}

TEST_F(DigitalIoTest, AcknowledgeClearsOnlyTheBitsWrittenBack) {
  program_block(*board, 0, io::kCtrlDiInterruptEnable | io::kCtrlStatusChangeEnable | kBlock, cfg(0, 0, 0x01));
  program_block(*board, 1, io::kCtrlDiInterruptEnable | kBlock, 0);
  board->set_di(0, 1);
  board->set_di(1, 1);
  const std::uint32_t all = 1u << 16 | 1u << 17 | 1u << 20;
  EXPECT_EQ(status(), all);
  EXPECT_EQ(line.changes(), std::vector<bool>{true});
  acknowledge(1u << 17);
  EXPECT_EQ(status(), all & ~(1u << 17));
  EXPECT_TRUE(line.level());
  // A byte write acknowledges the bits of its byte.
  write8(regs::kIoWindow, io::int_status(0) + 2, 0x11);
  EXPECT_EQ(status(), 0u);
  EXPECT_EQ(line.changes(), (std::vector<bool>{true, false}));
}

TEST_F(DigitalIoTest, LineRaiseIsStampedOnTheSteadyClock) {
  using Clock = std::chrono::steady_clock;
  EXPECT_EQ(board->line_raised_at(), Clock::time_point{});
  program_block(*board, 0, io::kCtrlDiInterruptEnable | kBlock, 0);
  const Clock::time_point before = Clock::now();
  board->set_di(0, 1);
  const Clock::time_point raised = board->line_raised_at();
  EXPECT_GE(raised, before);
  EXPECT_LE(raised, Clock::now());
  // The line falling leaves the stamp alone; the next rise stamps anew.
  acknowledge(status());
  ASSERT_FALSE(line.level());
  EXPECT_EQ(board->line_raised_at(), raised);
  board->set_di(0, 0);
  board->set_di(0, 1);
  EXPECT_TRUE(line.level());
  EXPECT_GT(board->line_raised_at(), raised);
}

TEST_F(DigitalIoTest, ControlWritesApplyAtOnce) {
  program_block(*board, 0, io::kCtrlDiInterruptEnable | kBlock, 0);
  board->set_di(0, 1);
  EXPECT_EQ(status(), 1u << 16);
  acknowledge(1u << 16);
  // Switch to the falling edge with byte writes, as the driver does.
  write8(regs::kIoWindow, io::int_block(0) + 2, (kBlock | io::kCtrlFallingEdge) >> 16);
  board->set_di(0, 0);
  EXPECT_EQ(status(), 1u << 16);
  acknowledge(1u << 16);
  write8(regs::kIoWindow, io::int_block(0) + 1, 0);  // DI interrupt disabled
  board->pulse_di(0, 0, 3);
  EXPECT_EQ(status(), 0u);
}

TEST_F(DigitalIoTest, PulsesRaiseOneEdgeEach) {
  program_block(*board, 1, io::kCtrlStatusChangeEnable | kBlock, cfg(0, 0, 0x80));
  board->pulse_di(1, 7, 2);
  EXPECT_EQ(status(), 1u << io::status_change_bit(1));
  EXPECT_EQ(board->di(1), 0x00);
  board->set_di_bit(1, 3, true);
  EXPECT_EQ(board->di(1), 0x08);
}

TEST_F(DigitalIoTest, MappedImageShowsInputsAndHonoursOutputs) {
  const kf::WindowMemory window = board->window(regs::kIoWindow);
  ASSERT_GE(window.memfd, 0);
  ASSERT_EQ(window.memfd_length % 4096, 0u);
  ASSERT_GE(window.length, io::kMinLength);
  void* mapping = mmap(nullptr, window.memfd_length, PROT_READ | PROT_WRITE, MAP_SHARED, window.memfd, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* bytes = static_cast<volatile std::uint8_t*>(mapping);

  board->set_di(0, 0x3C);
  board->set_di(1, 0xC3);
  EXPECT_EQ(bytes[io::di_port(0)], 0x3C);
  EXPECT_EQ(bytes[io::di_port(1)], 0xC3);

  // A client's store to the DO port is the board's output.
  bytes[io::do_port(0)] = 0x96;
  EXPECT_EQ(board->do_output(0), 0x96);
  // And so is the driver's register write, which a client reads back.
  write8(regs::kIoWindow, io::do_port(0), 0x5A);
  EXPECT_EQ(board->do_output(0), 0x5A);
  EXPECT_EQ(bytes[io::do_port(0)], 0x5A);
  EXPECT_EQ(read8(regs::kIoWindow, io::do_port(0)), 0x5A);

  // DI ports are read-only: neither a register write nor a stray store sticks.
  write8(regs::kIoWindow, io::di_port(0), 0x00);
  EXPECT_EQ(read8(regs::kIoWindow, io::di_port(0)), 0x3C);
  bytes[io::di_port(1)] = 0x00;
  EXPECT_EQ(read8(regs::kIoWindow, io::di_port(1)), 0xC3);
  munmap(mapping, window.memfd_length);
}

TEST_F(DigitalIoTest, FilterLetsOnlySteadyLevelsThrough) {
  constexpr std::uint32_t kTicks = 40;  // 1 us
  write32(regs::kIoWindow, io::int_block(0) + io::kIntFilter, kTicks);
  program_block(*board, 0, io::kCtrlStatusChangeEnable | kBlock, cfg(0, 0, 0x03) | 0x01u << 24);

  // Bit 0 is filtered: a pulse shorter than the interval never shows.
  board->set_di(0, 0x01);
  clock.advance(999ns);
  EXPECT_EQ(board->di(0), 0x00);
  board->set_di(0, 0x00);
  clock.advance(5us);
  EXPECT_EQ(board->di(0), 0x00);
  EXPECT_EQ(status(), 0u);

  // A level that holds for the interval shows, and only then raises the change.
  board->set_di(0, 0x01);
  clock.advance(999ns);
  EXPECT_EQ(status(), 0u);
  clock.advance(1ns);
  EXPECT_EQ(board->di(0), 0x01);
  EXPECT_EQ(status(), 1u << io::status_change_bit(0));
  EXPECT_TRUE(line.level());

  // Bit 1 is not filtered and passes at once.
  board->set_di(0, 0x03);
  EXPECT_EQ(board->di(0), 0x03);

  // Clearing the filter enable lets a pending change through immediately.
  board->set_di(0, 0x02);
  EXPECT_EQ(board->di(0), 0x03);
  write32(regs::kIoWindow, io::int_block(0) + io::kIntConfig, cfg(0, 0, 0x03));
  EXPECT_EQ(board->di(0), 0x02);
}

// Changes waiting on two ports: each shows when its own port's interval has
// passed, whichever port waits and whichever was set first.
TEST_F(DigitalIoTest, FilteredChangesOfEachPortShowAfterTheirOwnInterval) {
  write32(regs::kIoWindow, io::int_block(0) + io::kIntFilter, 40);  // 1 us
  write32(regs::kIoWindow, io::int_block(1) + io::kIntFilter, 80);  // 2 us
  program_block(*board, 0, kBlock, cfg(0, 0, 0) | 0x01u << 24);
  program_block(*board, 1, kBlock, cfg(0, 0, 0) | 0x08u << 24);

  board->set_di(1, 0x08);  // due at 2 us
  clock.advance(500ns);
  board->set_di(0, 0x01);  // due at 1.5 us
  clock.advance(999ns);
  EXPECT_EQ(board->di(0), 0x00);
  EXPECT_EQ(board->di(1), 0x00);
  clock.advance(1ns);
  EXPECT_EQ(board->di(0), 0x01);
  EXPECT_EQ(board->di(1), 0x00);
  clock.advance(499ns);
  EXPECT_EQ(board->di(1), 0x00);
  clock.advance(1ns);
  EXPECT_EQ(board->di(1), 0x08);
}

TEST_F(DigitalIoTest, BadPortsAreRefused) {
  EXPECT_THROW(board->set_di(2, 0), std::invalid_argument);
  EXPECT_THROW(board->set_di_bit(0, 8, true), std::invalid_argument);
  EXPECT_THROW(board->do_output(1), std::invalid_argument);
}

}  // namespace
}  // namespace zyn::board::test
