// The model table copied word for word to block offset 0x018 must describe
// the TMQ-6608RX field by field, with every reserved word zero.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>

#include "common/model_table.h"
#include "common/shared_block.h"

namespace zyn {
namespace {

// Builds an all-zero block image, copies the model table into it at kModelTableOffset, and
// reinterprets the bytes with std::bit_cast. Any field the table does not reach therefore reads
// zero, which the reserved-word checks rely on. bit_cast only compiles when the array is exactly
// sizeof(DEVICE_SHARED_DATA).
DEVICE_SHARED_DATA block_with_model() {
  std::array<unsigned char, kSharedBlockSize> bytes{};
  std::memcpy(bytes.data() + kModelTableOffset, kModelTable.data(), sizeof(kModelTable));
  return std::bit_cast<DEVICE_SHARED_DATA>(bytes);
}

TEST(ModelTable, CoversTheModelPartOfTheBlock) {
  // The table is compared as 32-bit words, so 93 entries span 372 bytes (0x174). Starting at
  // 0x018, the table ends exactly at 0x18C, where HwInfo begins in the layout test.
  EXPECT_EQ(kModelTable.size(), 93u);
  EXPECT_EQ(kModelTableOffset + sizeof(kModelTable), 0x18Cu);
}

TEST(ModelTable, NameIsUtf16ZeroPadded) {
  const DEVICE_SHARED_DATA block = block_with_model();
  const std::u16string_view expected = u"TMQ-6608RX";
  // Every UTF-16 unit of ModelName is checked, not just up to a terminator. The layout test puts
  // ModelName from 0x018 to 0x036, which is 16 units, so the six units after the ten-character
  // name must all be zero.
  for (std::size_t i = 0; i < block.ModelName.size(); ++i)
    EXPECT_EQ(block.ModelName[i], i < expected.size() ? expected[i] : u'\0') << "char " << i;
  EXPECT_EQ(kModelTable[0], 0x004D0054u);  // "TM" as the first little-endian word
}

TEST(ModelTable, Counts) {
  const DEVICE_SHARED_DATA block = block_with_model();
  EXPECT_EQ(block.WindowCount, 4u);
  EXPECT_EQ(block.DoPortCount, 1u);
  EXPECT_EQ(block.DiPortCount, 2u);
  EXPECT_EQ(block.DiSnapSupport, 2u);
  EXPECT_EQ(block.DiintChannelCount, 2u);
  EXPECT_EQ(block.DiPmPortCount, 2u);
  EXPECT_EQ(block.DiCosPortCount, 2u);
  EXPECT_EQ(block.DiFltPortCount, 0u);
  EXPECT_EQ(block.CntrChannelCount, 2u);
  EXPECT_EQ(block.EventListLength, 18u);
  EXPECT_EQ(block.IntStatusRegCount, 1u);
}

TEST(ModelTable, FilterMaskCoversTheFirstSixteenChannels) {
  const DEVICE_SHARED_DATA block = block_with_model();
  // Brace initialisation sets only the first two bytes to 0xFF and zeroes the other fourteen. The
  // 16 bits of channels 0 to 15 must be set and every bit from channel 16 on must be clear.
  const std::array<std::uint8_t, 16> expected{0xFF, 0xFF};
  EXPECT_EQ(block.DiFltChannelMask, expected);
}

TEST(ModelTable, InterruptStatusBitsRaiseTheirEvents) {
  // Keys are IntEventIds entries and values the event id each one holds. Any entry missing from
  // the map must read -1, and the loop walks all of IntEventIds.
  const std::map<std::size_t, std::int32_t> raised = {{16, 12}, {17, 268}, {18, 300},
                                                      {20, 20}, {21, 269}, {22, 301}};
  const DEVICE_SHARED_DATA block = block_with_model();
  for (std::size_t entry = 0; entry < block.IntEventIds.size(); ++entry) {
    const auto found = raised.find(entry);
    EXPECT_EQ(block.IntEventIds[entry], found == raised.end() ? -1 : found->second) << "entry " << entry;
  }
}

TEST(ModelTable, ReservedWordsAreZero) {
  const DEVICE_SHARED_DATA block = block_with_model();
  // These words fill the gaps in the layout. Reserved058 lies between DiFltPortCount (0x054) and
  // DiFltChannelMask (0x05C). Reserved070 runs from 0x070 to 0x078, up to EventListLength.
  // Reserved07C runs from 0x07C to 0x088, up to IntStatusRegCount.
  EXPECT_EQ(block.Reserved058, 0u);
  EXPECT_EQ(block.Reserved070, (std::array<std::uint32_t, 2>{}));
  EXPECT_EQ(block.Reserved07C, (std::array<std::uint32_t, 3>{}));
}

}  // namespace
}  // namespace zyn
