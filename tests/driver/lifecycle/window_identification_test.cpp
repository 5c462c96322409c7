// Finding the register windows by the board's answers, whatever order the bus
// lists them in, and failing cleanly when the board does not answer as it should.
#include <algorithm>

#include "lifecycle_fixture.h"
#include "platform/board/faults.h"
#include "wnt_sys/hardware.h"

namespace zyn::sys::test {
namespace {

using board::ResourceSlot;

TEST_F(LifecycleTest, WindowsLandInTheirSlotsWhateverTheirPosition) {
  // Each order lists the four register windows in a different bus position. A port range always
  // comes first and is not a window.
  const std::vector<std::vector<std::size_t>> orders = {
      {0, 1, 2, 3}, {1, 0, 2, 3}, {2, 3, 0, 1}, {3, 2, 1, 0}, {1, 2, 3, 0}};
  // Each board gets its own slot, because the previous board is removed only at the end of its
  // round.
  std::uint32_t slot = 3;
  for (const auto& order : orders) {
    board::BoardConfig c = config(0, slot++);
    c.resources.clear();
    c.resources.push_back(ResourceSlot::other({kf::ResourceType::Port, 0x3000, 16, 0, 0}));
    for (const std::size_t window : order) c.resources.push_back(ResourceSlot::register_window(window));
    board::Board& board = add_board(c);
    kf::Device& device = add_started(board);
    for (std::size_t k = 0; k < 4; ++k) {
      // Slot k must hold the window the board identifies as k, whatever its place in the list.
      EXPECT_EQ(extension(device).Windows[k].PhysAddr, board.window(k).physical) << "slot " << k;
      EXPECT_EQ(block(device).WindowPhysAddr[k], board.window(k).physical);
      EXPECT_EQ(block(device).WindowLength[k], board.window(k).length);
    }
    // Window 0's position is counted among the windows only: for {2, 3, 0, 1} it is 2, not shifted
    // by the leading port range.
    EXPECT_EQ(block(device).WindowKindPos[0], static_cast<std::uint32_t>(std::ranges::find(order, 0u) - order.begin()));
    // Only four windows exist, so a fifth entry must stay unmapped.
    EXPECT_EQ(extension(device).Windows[4].Va, nullptr);
    bench.remove_device(device);
  }
}

struct BadBoard {
  const char* name;
  std::vector<board::Fault> faults;
  nt::Status status;
};

// Each fault must fail the start with no window left mapped, the hardware not marked ready and no
// key published.
TEST_F(LifecycleTest, BoardsThatDoNotAnswerFailBringUpWithNoWindowMapped) {
  const std::vector<BadBoard> cases = {
      {"signature repeats", {board::Fault::wrong_signature(0xA5)}, nt::kDeviceConfigurationError},
      {"no signature", {board::Fault::wrong_signature(0x00)}, nt::kDeviceConfigurationError},
      {"kind missing", {board::Fault::wrong_kind(2, 0x33)}, nt::kDeviceConfigurationError},
      {"kind doubled", {board::Fault::wrong_kind(3, 2)}, nt::kDeviceConfigurationError},
      {"too few memory ranges", {board::Fault::window_missing(3)}, nt::kDeviceConfigurationError},
  };
  std::uint32_t slot = 3;
  for (const BadBoard& bad : cases) {
    SCOPED_TRACE(bad.name);
    board::Board& board = add_board(config(0, slot++));
    for (const board::Fault& fault : bad.faults) board.inject(fault);
    kf::Device& device = add(board);
    EXPECT_EQ(bench.start_device(device), bad.status);
    EXPECT_TRUE(no_window_mapped(device));
    EXPECT_EQ(extension(device).HardwareReady.load(), 0u);
    EXPECT_FALSE(key_exists(u"Device000"));
  }
}

TEST_F(LifecycleTest, MissingInterruptFailsBringUpWithNoWindowMapped) {
  board::Board& board = add_board(config());
  std::vector<kf::ResourceDescriptor> raw = board.raw_resources();
  // Only the raw list loses its interrupt. The translated list still has one, yet the start must
  // still fail.
  std::erase_if(raw, [](const kf::ResourceDescriptor& d) { return d.type == kf::ResourceType::Interrupt; });
  kf::Device* device = nullptr;
  ASSERT_EQ(bench.try_add_device(board, {kf::ResourceList(raw), kf::ResourceList(board.translated_resources())}, device),
            nt::kSuccess);
  EXPECT_EQ(bench.start_device(*device), nt::kDeviceConfigurationError);
  EXPECT_TRUE(no_window_mapped(*device));
}

TEST_F(LifecycleTest, WindowThatCannotBeMappedFailsBringUpWithNoWindowMapped) {
  board::Board& board = add_board(config());
  std::vector<kf::ResourceDescriptor> translated = board.translated_resources();
  // The third range lies outside every window on the bus, so it cannot be mapped.
  translated[2].start = 0x10000;
  kf::Device* device = nullptr;
  ASSERT_EQ(bench.try_add_device(board, {kf::ResourceList(board.raw_resources()), kf::ResourceList(translated)}, device),
            nt::kSuccess);
  EXPECT_EQ(bench.start_device(*device), nt::kInsufficientResources);
  EXPECT_TRUE(no_window_mapped(*device));

  kf::Device& second = add(add_board(config(0, 4)));
  // One mapping failure on an otherwise good second board must fail its start in the same way.
  kf::inject_failures(kf::FaultPoint::IoSpaceMapping, 1);
  EXPECT_EQ(bench.start_device(second), nt::kInsufficientResources);
  kf::clear_injected_failures();
  EXPECT_TRUE(no_window_mapped(second));
}

TEST_F(LifecycleTest, StartingTwiceWithoutReleaseChangesNothing) {
  kf::Device& device = add_started(add_board(config(6)));
  const DEVICE_EXTENSION& ext = extension(device);
  const auto windows = ext.Windows;
  const kf::ResourceList none;
  // A second prepare with empty lists must succeed and keep every mapping address unchanged.
  EXPECT_EQ(prepare_hardware(device, none, none), nt::kSuccess);
  for (std::size_t k = 0; k < windows.size(); ++k) EXPECT_EQ(ext.Windows[k].Va, windows[k].Va);
}

}  // namespace
}  // namespace zyn::sys::test
