// The device right after add-device: the shared block and what the driver
// keeps privately.
#include <cstring>

#include "common/model_table.h"
#include "lifecycle_fixture.h"

namespace zyn::sys::test {
namespace {

// Offsets and lengths of the fields set at device creation.
struct Field {
  // Byte offset of a range from the start of DEVICE_SHARED_DATA. The range covers offset up to,
  // but not including, offset + length.
  std::size_t offset;
  std::size_t length;
};

TEST_F(LifecycleTest, FreshBlockHoldsIdentityAndModelAndNothingElse) {
  kf::Device& device = add(add_board(config(0, 9)));
  const DEVICE_SHARED_DATA& shared = block(device);

  // Add-device alone fills these fields. DeviceNumber stays -1 because the device was added but
  // never started.
  EXPECT_EQ(shared.BlockSize, 3624u);
  EXPECT_EQ(shared.ProductID, 2067u);
  EXPECT_EQ(shared.DeviceNumber, -1);
  EXPECT_EQ(shared.BusNumber, 1u);
  EXPECT_EQ(shared.SlotNumber, 9u);
  EXPECT_EQ(shared.DoRegOffset, 0x100u);
  EXPECT_EQ(shared.DiRegOffset, 0x104u);
  EXPECT_EQ(shared.IntCtrlRegOffset, 0x160u);
  // The same byte view serves the model-table comparison and the zero scan below.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&shared);
  EXPECT_EQ(std::memcmp(bytes + kModelTableOffset, kModelTable.data(), sizeof(kModelTable)), 0);
  EXPECT_EQ(shared.ModelName[0], u'T');
  EXPECT_EQ(shared.IntEventIds[16], 12);
  EXPECT_EQ(shared.IntEventIds[40], -1);

  // Only these ranges may hold non-zero bytes: the 24-byte head, the model table, 8 bytes at 0x620
  // and 4 bytes at 0x62C. For example, offset 0x624 lies in [0x620, 0x628) and may be set, while
  // 0x628 lies in no range and must be zero.
  const Field set_fields[] = {{0x000, 24}, {kModelTableOffset, sizeof(kModelTable)}, {0x620, 8}, {0x62C, 4}};
  for (std::size_t offset = 0; offset < sizeof(shared); ++offset) {
    bool covered = false;
    for (const Field& field : set_fields) covered |= offset >= field.offset && offset < field.offset + field.length;
    if (!covered) {
      // ASSERT stops at the first stray byte and prints its offset in hex, instead of reporting
      // every following byte.
      ASSERT_EQ(bytes[offset], 0) << "byte 0x" << std::hex << offset;
    }
  }
}

TEST_F(LifecycleTest, SharedBlockSitsOnPagesOfItsOwn) {
  kf::Device& device = add(add_board(config()));
  DEVICE_EXTENSION& ext = extension(device);
  const auto block_start = reinterpret_cast<std::uintptr_t>(ext.Shared);
  const auto extension_start = reinterpret_cast<std::uintptr_t>(&ext);
  constexpr std::uintptr_t kPage = 4096;
  EXPECT_EQ(block_start % kPage, 0u);
  // No byte of the extension shares a page with the block.
  const std::uintptr_t block_pages_end = (block_start + sizeof(DEVICE_SHARED_DATA) + kPage - 1) / kPage * kPage;
  // Either the extension ends before the block's first page, or it starts at or after the block's
  // last page. Either way the block's pages contain no extension byte.
  EXPECT_TRUE(extension_start + sizeof(DEVICE_EXTENSION) <= block_start || extension_start >= block_pages_end);
}

TEST_F(LifecycleTest, TwoBoardsHaveTheirOwnBlocks) {
  kf::Device& first = add(add_board(config(1, 3)));
  kf::Device& second = add(add_board(config(2, 4)));
  EXPECT_NE(extension(first).Shared, extension(second).Shared);
  EXPECT_EQ(block(first).SlotNumber, 3u);
  EXPECT_EQ(block(second).SlotNumber, 4u);
}

TEST_F(LifecycleTest, FailedQueryOrCreationFailsAddDevice) {
  // Each pass makes exactly one of these creation steps fail, while every other step succeeds.
  const kf::FaultPoint points[] = {kf::FaultPoint::QueueCreate, kf::FaultPoint::InterruptCreate,
                                   kf::FaultPoint::DescriptorAllocate, kf::FaultPoint::DeviceInterfaceCreate};
  // Each attempt puts a new board at its own slot.
  std::uint32_t slot = 3;
  for (const kf::FaultPoint point : points) {
    kf::inject_failures(point, 1);
    kf::Device* device = nullptr;
    EXPECT_EQ(bench.try_add_device(add_board(config(0, slot++)), device), nt::kInsufficientResources);
    // Clearing after each pass keeps a leftover failure from reaching the next fault point or a
    // later test.
    kf::clear_injected_failures();
  }
}

TEST_F(LifecycleTest, QueueStopWithoutPendingFirmwareRequestChangesNothing) {
  board::Board& board = add_board(config(4));
  kf::Device& device = add_started(board);
  kf::FileHandle holder = bench.open(device, kReadWrite);
  bench.stop_device(device);
  // Stopping with a read/write handle open but no flash request pending leaves the request pointer
  // null and HardwareReady at 0, and it still unmaps every window. The handle is closed only after
  // the stop.
  EXPECT_EQ(extension(device).PendingFlashRequest.load(), nullptr);
  EXPECT_EQ(extension(device).HardwareReady.load(), 0u);
  EXPECT_TRUE(no_window_mapped(device));
  bench.close(holder);
}

}  // namespace
}  // namespace zyn::sys::test
