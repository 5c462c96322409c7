/*
 * Tests BoardBus, which adds boards on one shared clock, looks them up by bus number and slot, and
 * removes them. Each board gets its own windows, which must not overlap, and its own switch value
 * and inputs. A location holds at most one board. Bad configurations are refused without leaving a
 * board on the bus. The raw resource list follows the configured slot order and ends with the
 * interrupt. Accesses outside a window read as all ones.
 */
#include "platform/board/board_bus.h"

#include "board_fixture.h"

namespace zyn::board::test {
namespace {

class BusTest : public ::testing::Test {
 protected:
  // Function is always 0 and the location text is left empty, so any text the board reports comes
  // from the bus and board themselves.
  BoardConfig config(std::uint8_t switch_value, std::uint32_t bus_number, std::uint32_t slot) const {
    BoardConfig c;
    c.switch_value = switch_value;
    c.location = {bus_number, slot, 0, ""};
    c.state_directory = state.path();
    return c;
  }

  TempDirectory state;
  VirtualClock clock;
  // Declared after state and clock, so the bus is built after them and torn down before them.
  BoardBus bus{clock};
};

TEST_F(BusTest, BoardsSitApartWithTheirOwnIdentity) {
  Board& first = bus.add(config(3, 0, 4));
  Board& second = bus.add(config(0, 1, 9));
  EXPECT_EQ(bus.boards(), (std::vector<Board*>{&first, &second}));
  EXPECT_EQ(bus.find(1, 9), &second);
  EXPECT_EQ(bus.find(1, 8), nullptr);
  // The config gave an empty text; the expected one is built from bus 1, slot 9 and function 0.
  EXPECT_EQ(second.location().location_text, "PCI bus 1, device 9, function 0");
  // Only the low four bits of the switch register carry the configured switch value.
  EXPECT_EQ(first.read(0, regs::ident::kSwitch, 1) & 0x0F, 3u);
  EXPECT_EQ(second.read(0, regs::ident::kSwitch, 1) & 0x0F, 0u);
  // Checks all 16 pairs of windows. Ranges [physical, physical + length) of the two boards must be
  // disjoint: one ends at or before the other begins.
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = 0; b < 4; ++b) {
      const kf::WindowMemory x = first.window(a);
      const kf::WindowMemory y = second.window(b);
      EXPECT_TRUE(x.physical + x.length <= y.physical || y.physical + y.length <= x.physical);
    }
  }
  // Inputs of one board do not reach the other.
  first.set_di(0, 0xAA);
  EXPECT_EQ(second.di(0), 0x00);
}

TEST_F(BusTest, ALocationHoldsOneBoard) {
  bus.add(config(1, 0, 4));
  EXPECT_THROW(bus.add(config(2, 0, 4)), std::invalid_argument);
  // remove hands back ownership of the board. A second remove at the same place finds nothing and
  // gives null, and the freed location accepts a new board.
  std::unique_ptr<Board> removed = bus.remove(0, 4);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(bus.remove(0, 4), nullptr);
  EXPECT_NO_THROW(bus.add(config(2, 0, 4)));
}

TEST_F(BusTest, ResourceListFollowsTheConfiguredOrderAndEndsWithTheInterrupt) {
  BoardConfig c = config(1, 0, 4);
  const kf::ResourceDescriptor extra{kf::ResourceType::DeviceSpecific, 0, 0, 0, 0};
  c.resources = {ResourceSlot::register_window(3), ResourceSlot::other(extra), ResourceSlot::register_window(0),
                 ResourceSlot::register_window(2), ResourceSlot::register_window(1)};
  c.interrupt_level = 17;
  c.interrupt_vector = 0x51;
  Board& board = bus.add(c);
  const auto raw = board.raw_resources();
  // Five configured slots plus the interrupt entry that always comes last.
  ASSERT_EQ(raw.size(), 6u);
  const std::vector<std::size_t> windows{3, 0, 2, 1};
  std::size_t next = 0;
  // Slot 1 is the device-specific entry. The others map in turn to windows 3, 0, 2 and 1, tracked
  // by next.
  for (std::size_t i = 0; i < 5; ++i) {
    if (i == 1) {
      EXPECT_EQ(raw[i].type, kf::ResourceType::DeviceSpecific);
      continue;
    }
    EXPECT_EQ(raw[i].type, kf::ResourceType::Memory);
    EXPECT_EQ(raw[i].start, board.window(windows[next]).physical);
    EXPECT_EQ(raw[i].length, board.window(windows[next]).length);
    ++next;
  }
  EXPECT_EQ(raw[5].type, kf::ResourceType::Interrupt);
  EXPECT_EQ(raw[5].level, 17u);
  const auto translated = board.translated_resources();
  EXPECT_EQ(translated[5].level, 17u);
  EXPECT_EQ(translated[5].vector, 0x51u);
}

TEST_F(BusTest, BadConfigurationsAreRefused) {
  // A switch value of 16 is refused. So is a default resource list with window 1 added once more,
  // and neither failed add leaves a board behind.
  EXPECT_THROW(bus.add(config(16, 0, 1)), std::invalid_argument);
  BoardConfig twice = config(1, 0, 2);
  twice.resources.push_back(ResourceSlot::register_window(1));
  EXPECT_THROW(bus.add(twice), std::invalid_argument);
  EXPECT_TRUE(bus.boards().empty());
}

TEST_F(BusTest, RegisterAccessesOutsideAWindowAreUnclaimed) {
  Board& board = bus.add(config(1, 0, 4));
  const std::uint64_t end = board.window(1).length;
  // Each read is unclaimed and returns all ones of its width. A byte at the end, and a word
  // starting two bytes before the end that crosses it, are outside window 1. Window 4 does not
  // exist, and 3 is not an accepted width.
  EXPECT_EQ(board.read(1, end, 1), 0xFFu);
  EXPECT_EQ(board.read(1, end - 2, 4), 0xFFFFFFFFu);
  EXPECT_EQ(board.read(4, 0, 4), 0xFFFFFFFFu);
  EXPECT_EQ(board.read(1, 0, 3), 0xFFFFFFFFu);
  board.write(1, end, 4, 0x12345678);  // ignored, no crash
  // Window 4 has no backing memory, shown by a memfd of -1.
  EXPECT_EQ(board.window(4).memfd, -1);
}

}  // namespace
}  // namespace zyn::board::test
