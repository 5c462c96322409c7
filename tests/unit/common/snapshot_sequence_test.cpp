// A snapshot copy is taken as whole only when no write of the driver
// overlapped it: the sequence word is even and unchanged across the copy.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "common/snapshot_sequence.h"

namespace zyn {
namespace {

constexpr std::size_t kIndex = 1;

std::unique_ptr<DEVICE_SHARED_DATA> empty_block() { return std::make_unique<DEVICE_SHARED_DATA>(); }

TEST(SnapshotSequence, AWriteLeavesTheSequenceEvenAndTheBytesReadable) {
  auto block = empty_block();
  const std::array<std::uint8_t, 2> ports{0x12, 0x34};
  write_snapshot(*block, kIndex, 0, ports);
  EXPECT_EQ(block->SnapSequence[kIndex], 2u);
  std::array<std::uint8_t, 2> copy{};
  ASSERT_TRUE(try_read_snapshot(*block, kIndex, copy));
  EXPECT_EQ(copy, ports);
  EXPECT_EQ(block->SnapData[kIndex][2], 0);  // bytes beyond the range are left alone
}

TEST(SnapshotSequence, ACopyDuringAWriteIsRefused) {
  auto block = empty_block();
  block->SnapSequence[kIndex] = 7;  // odd: a write is under way
  std::array<std::uint8_t, 2> copy{};
  EXPECT_FALSE(try_read_snapshot(*block, kIndex, copy));
}

TEST(SnapshotSequence, TheSequenceWrapsAndKeepsItsParity) {
  auto block = empty_block();
  const std::array<std::uint8_t, 1> port{0x5A};
  write_snapshot(*block, kIndex, 0xFFFFFFFEu, port);
  EXPECT_EQ(block->SnapSequence[kIndex], 0u);
  std::array<std::uint8_t, 1> copy{};
  EXPECT_TRUE(try_read_snapshot(*block, kIndex, copy));
  EXPECT_EQ(copy[0], 0x5A);
}

// A writer that always writes bytes of one value (all 0x11, all 0x22, ...)
// and a reader that copies meanwhile: every copy the reader accepts holds one
// value only.
TEST(SnapshotSequence, AcceptedCopiesNeverMixTwoWrites) {
  auto block = empty_block();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::uint32_t sequence = 0;
    for (std::uint32_t round = 0; round < 20000; ++round) {
      std::array<std::uint8_t, kSnapDataBytes> ports;
      ports.fill(static_cast<std::uint8_t>(round));
      write_snapshot(*block, kIndex, sequence, ports);
      sequence += 2;
    }
    done = true;
  });
  std::size_t accepted = 0;
  std::size_t mixed = 0;
  while (!done) {
    std::array<std::uint8_t, kSnapDataBytes> copy{};
    if (!try_read_snapshot(*block, kIndex, copy)) continue;
    ++accepted;
    for (const std::uint8_t byte : copy) if (byte != copy[0]) ++mixed;
  }
  writer.join();
  std::array<std::uint8_t, kSnapDataBytes> last{};
  EXPECT_TRUE(try_read_snapshot(*block, kIndex, last));  // once the writer is done, a copy always succeeds
  EXPECT_EQ(last[0], static_cast<std::uint8_t>(19999));
  EXPECT_EQ(mixed, 0u) << "of " << accepted << " accepted copies";
}

}  // namespace
}  // namespace zyn
