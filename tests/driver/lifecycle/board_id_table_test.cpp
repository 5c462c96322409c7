// Boards of one product with the same non-zero switch value cannot run at
// the same time.
#include "lifecycle_fixture.h"
#include "wnt_sys/board_id_table.h"

namespace zyn::sys::test {
namespace {

TEST_F(LifecycleTest, SameSwitchIsRefusedWhileTheFirstRunsAndAcceptedAfterItsRelease) {
  kf::Device& first = add_started(add_board(config(9, 3)));
  board::Board& twin = add_board(config(9, 4));
  kf::Device& second = add(twin);
  EXPECT_EQ(bench.start_device(second), nt::kObjectNameCollision);
  EXPECT_TRUE(no_window_mapped(second));

  bench.stop_device(first);
  EXPECT_EQ(bench.start_device(second), nt::kSuccess);
  // The twin found the key of switch 9 and took its number.
  EXPECT_EQ(block(second).DeviceNumber, block(first).DeviceNumber);
}

TEST_F(LifecycleTest, SwitchZeroBoardsNeverCollide) {
  kf::Device& first = add_started(add_board(config(0, 3)));
  kf::Device& second = add_started(add_board(config(0, 4)));
  EXPECT_NE(block(first).DeviceNumber, block(second).DeviceNumber);
  EXPECT_EQ(board_id_table().count(), 0u);
}

// Driver entry of a second load in the same process finds the table of the
// first: the boards that run keep their entries, so twins are still refused.
TEST_F(LifecycleTest, ASecondLoadKeepsTheEntriesOfTheRunningBoards) {
  add_started(add_board(config(9, 3)));
  kf::Driver* second = nullptr;
  ASSERT_EQ(bench.kernel().pnp().load_driver(&driver_entry, u"\\REGISTRY\\MACHINE\\SYSTEM\\Second", second),
            nt::kSuccess);
  EXPECT_EQ(board_id_table().count(), 1u);
  kf::Device& twin = add(add_board(config(9, 4)));
  EXPECT_EQ(bench.start_device(twin), nt::kObjectNameCollision);
  bench.kernel().pnp().unload_driver(*second);
}

class BoardIdTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(table.create(), nt::kSuccess); }
  kf::TestBench bench;
  BoardIdTable table;
};

TEST_F(BoardIdTableTest, HoldsThirtyTwoEntriesAndRefusesTheThirtyThird) {
  for (std::uint32_t product = 0; product < BoardIdTable::kCapacity; ++product)
    ASSERT_EQ(table.add(product, 1, static_cast<std::int32_t>(product)), nt::kSuccess);
  EXPECT_EQ(table.add(100, 1, 100), nt::kBufferOverflow);
  EXPECT_EQ(table.count(), 32u);
}

TEST_F(BoardIdTableTest, RemovingClosesTheGapAndKeepsTheOthers) {
  for (std::uint32_t board = 1; board <= 5; ++board) ASSERT_EQ(table.add(2067, board, 0), nt::kSuccess);
  table.remove(2067, 2);
  table.remove(2067, 42);  // absent: no error, nothing changes
  EXPECT_EQ(table.count(), 4u);
  for (const std::uint32_t board : {1u, 3u, 4u, 5u}) EXPECT_EQ(table.add(2067, board, 0), nt::kObjectNameCollision);
  EXPECT_EQ(table.add(2067, 2, 0), nt::kSuccess);
  // Only the low 16 bits of the board id form the key.
  EXPECT_EQ(table.add(2067, 0x10003, 0), nt::kObjectNameCollision);
}

TEST_F(BoardIdTableTest, WithoutItsLockTheTableRefusesToAdd) {
  BoardIdTable uncreated;
  EXPECT_EQ(uncreated.add(2067, 1, 0), nt::kUnsuccessful);
}

}  // namespace
}  // namespace zyn::sys::test
