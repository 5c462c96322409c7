// Device numbers: found again by switch value or by bus and slot, otherwise
// the lowest free one, never the same for two boards.
#include <set>
#include <thread>

#include "common/interface_guid.h"
#include "lifecycle_fixture.h"
#include "wnt_sys/device_number.h"

namespace zyn::sys::test {
namespace {

// The value names in the order a new board's key lists them. Comparing whole vectors checks that
// order as well as the set.
const std::vector<std::u16string> kNewBoardValues = {
    u"DriverName", u"DeviceDesc", u"ProductID", u"KernelKey", u"BoardID", u"BusNumber", u"SlotNumber",
    u"BaseAddress", u"Interrupt", u"InitOnLoad", u"DiintTrigEdge", u"DiCosChEnabled", u"DiPmChEnabled",
    u"DiPmPortsVal", u"DiFltChEnabled", u"DiFltBlkIntvl", u"DoPortInitState", u"DiInversePorts",
    u"CntrCntrClkFilterEnabled", u"CntrCntrClkFilterValue", u"CntrEcClkPolarity", u"CntrEcGatePolarity",
    u"CntrEcGateEnabled", u"CntrPoHiPeriod", u"CntrPoLoPeriod", u"CntrPoGatePolarity", u"CntrPoGateEnabled",
    u"CntrPoOutSigType"};

// A value that is not text becomes "?", so the comparison fails and shows the mismatch.
std::u16string text_of(const reg::Bytes& data) { return reg::text_from_data(data).value_or(u"?"); }

TEST_F(LifecycleTest, FirstBoardWithoutRootKeyGetsNumberZeroAndItsWholeKey) {
  board::Board& board = add_board(config(0, 5));
  kf::Device& device = add_started(board);
  EXPECT_EQ(block(device).DeviceNumber, 0);

  std::vector<reg::Value> values;
  ASSERT_EQ(db().values(key(u"Device000"), values), nt::kSuccess);
  std::vector<std::u16string> names;
  for (const reg::Value& v : values) names.push_back(v.name);
  EXPECT_EQ(names, kNewBoardValues);

  EXPECT_EQ(text_of(value(u"Device000", u"DriverName")), u"Zyn48io.DLL");
  EXPECT_EQ(text_of(value(u"Device000", u"DeviceDesc")), u"TMQ-6608RX,BID#0");
  EXPECT_EQ(text_of(value(u"Device000", u"KernelKey")), u"Zyn48ios");
  EXPECT_EQ(number_value(u"Device000", u"ProductID"), 2067u);
  EXPECT_EQ(number_value(u"Device000", u"SlotNumber"), 5u);
  EXPECT_EQ(number_value(u"Device000", u"BusNumber"), 1u);
  EXPECT_EQ(number_value(u"Device000", u"Interrupt"), board.config().interrupt_level);
  EXPECT_EQ(number_value(u"Device000", u"BaseAddress"), static_cast<std::uint32_t>(board.window(0).physical));
  EXPECT_EQ(number_value(u"Device000", u"InitOnLoad"), 1u);
  EXPECT_EQ(value(u"Device000", u"DoPortInitState").size(), 1u);
  EXPECT_EQ(value(u"Device000", u"DiintTrigEdge")[0], std::byte{1});
  EXPECT_EQ(value(u"Device000", u"CntrPoHiPeriod").size(), 64u);

  std::u16string link;
  // The MapEntry value "0" holds the interface link with its first three characters replaced by
  // the three characters \\. and no terminator, so its size in bytes is the link's length times
  // two.
  ASSERT_EQ(device.retrieve_interface_link(kDeviceInterfaceGuid, {}, link), nt::kSuccess);
  const reg::Bytes map_entry = value(u"MapEntry", u"0");
  EXPECT_EQ(map_entry.size(), link.size() * sizeof(char16_t));
  EXPECT_EQ(text_of(map_entry), u"\\\\." + link.substr(3));
}

TEST_F(LifecycleTest, NewBoardTakesTheLowestFreeNumber) {
  // Keys 000 and 002 are taken, so the lowest free number is 1. A key whose name lacks the Device
  // prefix is no candidate for the number. The extension's identity copy must agree with the
  // block.
  add_device_key(u"Device000", 2067, 7, 0, 1);
  add_device_key(u"Device002", 2067, 8, 0, 2);
  add_device_key(u"NotADevice", 2067, 0, 1, 5);
  kf::Device& device = add_started(add_board(config(3, 5)));
  EXPECT_EQ(block(device).DeviceNumber, 1);
  EXPECT_EQ(extension(device).Identity.DeviceNumber, 1);
}

TEST_F(LifecycleTest, SwitchZeroIsFoundByBusAndSlotUnlessItsBoardIsPresent) {
  // A board with switch 0 at slot 4 runs under number 0.
  kf::Device& running = add_started(add_board(config(0, 4)));
  ASSERT_EQ(block(running).DeviceNumber, 0);
  // Another product at slot 6, and a key of this product at slot 6 whose board is absent.
  add_device_key(u"Device001", 1234, 0, 1, 6);
  add_device_key(u"Device007", 2067, 0, 1, 6);
  kf::Device& found = add_started(add_board(config(0, 6)));
  EXPECT_EQ(block(found).DeviceNumber, 7);

  // Number 0 now also claims slot 8; its board runs, so a board at slot 8 is new.
  set_value(u"Device000", u"SlotNumber", reg::kNumber, reg::number_data(8));
  board::Board& board8 = add_board(config(0, 8));
  kf::Device& newcomer = add_started(board8);
  // Device000 matches bus 1 and slot 8, but its board still runs. Numbers 0, 1 and 7 are taken, so
  // the lowest free one is 2.
  EXPECT_EQ(block(newcomer).DeviceNumber, 2);
  // Removing the newcomer frees number 2 and lets board8 be added again below.
  bench.remove_device(newcomer);

  // Once the board of number 0 is gone, the board at slot 8 takes number 0.
  bench.remove_device(running);
  kf::Device& again = add_started(board8);
  EXPECT_EQ(block(again).DeviceNumber, 0);
}

TEST_F(LifecycleTest, NonZeroSwitchKeepsItsNumberAfterASlotChange) {
  // Device000 holds number 0, so the switch-5 board gets 1 and its own key, Device001.
  add_device_key(u"Device000", 2067, 0, 1, 1);
  board::Board& before = add_board(config(5, 4));
  kf::Device& device = add_started(before);
  const std::int32_t number = block(device).DeviceNumber;
  EXPECT_EQ(number, 1);
  bench.remove_device(device);
  // Taking the board off the bus makes the next add a new board at slot 11.
  bus.remove(1, 4);

  kf::Device& moved = add_started(add_board(config(5, 11)));
  EXPECT_EQ(block(moved).DeviceNumber, number);
  // The lookup went by switch value, and the key's slot was rewritten to the new location.
  EXPECT_EQ(number_value(u"Device001", u"SlotNumber"), 11u);
}

TEST_F(LifecycleTest, NoFreeNumberFailsBringUpWithNoWindowMapped) {
  for (int n = 0; n < 1024; ++n) {
    // Pads to three digits: n = 7 gives Device007, n = 42 gives Device042, n = 1000 gives
    // Device1000.
    std::u16string name = u"Device" + std::u16string(n < 10 ? u"00" : n < 100 ? u"0" : u"");
    for (const char c : std::to_string(n)) name += static_cast<char16_t>(c);
    key(name, reg::Disposition::kOpenOrCreate);
  }
  kf::Device& device = add(add_board(config(0)));
  // With keys Device000 to Device1023 present, start fails with kNoMatch before any window is
  // mapped.
  EXPECT_EQ(bench.start_device(device), nt::kNoMatch);
  EXPECT_TRUE(no_window_mapped(device));
}

TEST_F(LifecycleTest, BoardsStartingTogetherGetDifferentNumbers) {
  std::vector<kf::Device*> devices;
  for (std::uint32_t slot = 3; slot < 7; ++slot) devices.push_back(&add(add_board(config(0, slot))));
  std::vector<nt::Status> statuses(devices.size(), nt::kPending);
  std::vector<std::thread> starters;
  for (std::size_t i = 0; i < devices.size(); ++i)
    starters.emplace_back([&, i] { statuses[i] = bench.start_device(*devices[i]); });
  for (std::thread& starter : starters) starter.join();

  std::set<std::int32_t> numbers;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(statuses[i], nt::kSuccess);
    numbers.insert(block(*devices[i]).DeviceNumber);
  }
  // Four fresh boards must end up with exactly 0 to 3: no number is repeated and none is skipped.
  EXPECT_EQ(numbers, (std::set<std::int32_t>{0, 1, 2, 3}));
}

TEST_F(LifecycleTest, ConcurrentAssignmentNeverHandsOutANumberTwice) {
  constexpr std::uint32_t kBoards = 8;
  // -1 marks a number that no thread wrote, so a silent failure shows up in the set.
  std::vector<std::int32_t> numbers(kBoards, -1);
  std::vector<std::thread> threads;
  for (std::uint32_t i = 0; i < kBoards; ++i)
    threads.emplace_back([&, i] {
      bool is_new = false;
      // The identities differ only in their last field. Each one must be treated as new.
      EXPECT_EQ(assign_device_number({2067, 0, 2, i}, numbers[i], is_new), nt::kSuccess);
      EXPECT_TRUE(is_new);
    });
  for (std::thread& thread : threads) thread.join();
  const std::set<std::int32_t> distinct(numbers.begin(), numbers.end());
  // Eight distinct values, none of them -1, prove that every thread got its own number.
  EXPECT_EQ(distinct.size(), kBoards);
  EXPECT_FALSE(distinct.contains(-1));
}

}  // namespace
}  // namespace zyn::sys::test
