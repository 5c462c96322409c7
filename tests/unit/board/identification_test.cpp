/*
 * Checks the registers bring-up uses to find and name the board's windows. A signature byte
 * alternates between 0xA5 and 0x5A, a kind register reports which window's offset 0 was read last,
 * and the identity values come read-only from the configuration. The local identify() repeats
 * bring-up's search over the translated resource list and is run against all 24 orders of the four
 * register windows.
 */
#include <algorithm>
#include <array>
#include <optional>

#include "board_fixture.h"

namespace zyn::board::test {
namespace {

namespace ident = regs::ident;

using IdentificationTest = BoardTest;

TEST_F(IdentificationTest, SignatureAnswersTheComplementOfItsPreviousAnswer) {
  std::uint8_t previous = read8(regs::kIdentificationWindow, ident::kSignature);
  EXPECT_TRUE(previous == 0xA5 || previous == 0x5A);
  // Nine more reads, each the complement of the one before, e.g. 0xA5, 0x5A, 0xA5.
  for (int i = 0; i < 9; ++i) {
    // Reads of other registers in between do not disturb the alternation.
    read8(regs::kIdentificationWindow, ident::kSwitch);
    read32(regs::kIoWindow, io::kCounterBlocks);
    const std::uint8_t next = read8(regs::kIdentificationWindow, ident::kSignature);
    EXPECT_EQ(next, static_cast<std::uint8_t>(~previous)) << "read " << i;
    previous = next;
  }
}

TEST_F(IdentificationTest, KindNamesTheWindowWhoseOffsetZeroWasReadLast) {
  EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kKind), 0) << "nothing read yet";
  struct Case {
    std::size_t window;
    unsigned width;
    std::uint8_t kind;
  };
  // Each case is {window, width, expected kind}; the kind is 1 << window (window 2 gives 4, window
  // 3 gives 8) whatever width was read.
  const std::array<Case, 6> cases{{{2, 1, 4}, {1, 4, 2}, {3, 2, 8}, {0, 1, 1}, {3, 1, 8}, {1, 1, 2}}};
  for (const Case& c : cases) {
    board->read(c.window, 0, c.width);
    EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kKind), c.kind) << "window " << c.window;
    // Reading other offsets of other windows changes nothing.
    board->read(regs::kFlashWindow, 4, 4);
    board->read(regs::kIoWindow, io::kDiPorts, 1);
    EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kKind), c.kind) << "window " << c.window;
  }
}

TEST_F(IdentificationTest, IdentityRegistersComeFromTheConfiguration) {
  BoardConfig config = default_config();
  config.switch_value = 12;
  config.hardware_info = 0xEE123456;
  config.firmware_version = 0x02010009;
  make_board(config);
  EXPECT_EQ(read8(regs::kIdentificationWindow, ident::kSwitch) & ident::kSwitchMask, 12);
  EXPECT_EQ(read32(regs::kIdentificationWindow, ident::kHardwareInfo), 0xEE123456u);
  EXPECT_EQ(read32(regs::kIdentificationWindow, ident::kFirmwareVersion), 0x02010009u);
  // The identification window is read-only.
  write32(regs::kIdentificationWindow, ident::kFirmwareVersion, 0);
  EXPECT_EQ(read32(regs::kIdentificationWindow, ident::kFirmwareVersion), 0x02010009u);
}

TEST_F(IdentificationTest, PowerUpRegisterCarriesTheJumperAndIgnoresWrites) {
  // Both jumper settings; writing the opposite bit must not change what the register reports.
  for (std::uint8_t jumper : {std::uint8_t{0x00}, std::uint8_t{0x01}}) {
    BoardConfig config = default_config();
    config.power_up = jumper;
    make_board(config);
    EXPECT_EQ(read8(regs::kIoWindow, io::kPowerUp) & io::kPowerUpOutputsKept, jumper);
    write8(regs::kIoWindow, io::kPowerUp, static_cast<std::uint8_t>(jumper ^ 1));
    EXPECT_EQ(read8(regs::kIoWindow, io::kPowerUp) & io::kPowerUpOutputsKept, jumper);
  }
}

// Runs the bring-up's window identification over the board's resource list:
// the identification window is the one whose signature reads back
// complemented, the others are told apart by the kind register.
std::array<std::optional<std::size_t>, 4> identify(Board& board) {
  std::vector<std::size_t> windows;  // window number of each memory resource, in list order
  // Non-memory resources are skipped; a memory resource maps to the window whose physical address
  // equals its start.
  for (const kf::ResourceDescriptor& d : board.translated_resources()) {
    if (d.type != kf::ResourceType::Memory) continue;
    for (std::size_t w = 0; w < board.window_count(); ++w)
      if (board.window(w).physical == d.start) windows.push_back(w);
  }
  // Entry 0 receives the identification window's position in `windows`, entries 1 to 3 those
  // reporting kinds 2, 4 and 8; these are list positions, not window numbers.
  std::array<std::optional<std::size_t>, 4> slot_position{};
  for (std::size_t k = 0; k < windows.size() && !slot_position[0]; ++k) {
    const auto first = static_cast<std::uint8_t>(board.read(windows[k], ident::kSignature, 1));
    if (first != 0xA5 && first != 0x5A) continue;
    // Only a window that answered 0xA5 or 0x5A is read again, and it qualifies only if the second
    // answer is the complement of the first.
    const auto second = static_cast<std::uint8_t>(board.read(windows[k], ident::kSignature, 1));
    if (second == static_cast<std::uint8_t>(~first)) slot_position[0] = k;
  }
  // With no identification window found, all four entries stay empty.
  if (!slot_position[0]) return slot_position;
  const std::size_t id_window = windows[*slot_position[0]];
  for (std::size_t j = 0; j < windows.size(); ++j) {
    if (j == *slot_position[0]) continue;
    // Reads offset 0 of the candidate so the identification window's kind register names it; any
    // other kind leaves it unassigned.
    board.read(windows[j], 0, 1);
    switch (board.read(id_window, ident::kKind, 1)) {
      case 2: slot_position[1] = j; break;
      case 4: slot_position[2] = j; break;
      case 8: slot_position[3] = j; break;
      default: break;
    }
  }
  return slot_position;
}

TEST_F(IdentificationTest, WindowsAreIdentifiedWhateverTheResourceOrder) {
  std::array<std::size_t, 4> order{0, 1, 2, 3};
  do {
    BoardConfig config = default_config();
    config.resources.clear();
    // A port resource goes first, so resource positions differ from positions in the memory-only
    // list.
    config.resources.push_back(ResourceSlot::other({kf::ResourceType::Port, 0xE000, 0x20, 0, 0}));
    for (std::size_t w : order) config.resources.push_back(ResourceSlot::register_window(w));
    make_board(config);
    const auto positions = identify(*board);
    for (std::size_t slot = 0; slot < 4; ++slot) {
      ASSERT_TRUE(positions[slot].has_value()) << "slot " << slot;
      EXPECT_EQ(order[*positions[slot]], slot) << "slot " << slot;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace
}  // namespace zyn::board::test
