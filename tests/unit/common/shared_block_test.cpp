// The shared block read through its fields must see exactly the bytes the
// library and the driver exchange at fixed offsets. Each case fills the block
// with 0xFF, writes a distinct little-endian pattern of the field's width at
// its offset, and reads the field back: a misplaced, wider or narrower field
// reads something else.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "common/shared_block.h"

namespace zyn {
namespace {

using BlockBytes = std::array<unsigned char, kSharedBlockSize>;

// Byte i of the result is 0x11*(i+1), low byte first. Width 2 gives 0x2211, width 4 gives
// 0x44332211, and width 8 gives 0x8877665544332211. No byte is zero or 0xFF, so a read that is
// shifted, too wide or too narrow picks up a different byte or the fill.
std::uint64_t pattern(std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{0x11u * (i + 1)} << (8 * i);
  return value;
}

// Fills the image with 0xFF, then copies the first width bytes of the pattern's memory. On a
// little-endian host those are its low-order bytes, matching the field's little-endian layout.
// offset plus width must stay within kSharedBlockSize.
DEVICE_SHARED_DATA block_with_pattern_at(std::size_t offset, std::size_t width) {
  BlockBytes bytes;
  bytes.fill(0xFF);
  const std::uint64_t value = pattern(width);
  std::memcpy(bytes.data() + offset, &value, width);
  return std::bit_cast<DEVICE_SHARED_DATA>(bytes);
}

// read widens each field to uint64_t, so fields of 1, 2, 4 and 8 bytes all compare against
// pattern(width) the same way.
struct FieldCase {
  std::string name;
  std::size_t offset;
  std::size_t width;
  std::function<std::uint64_t(const DEVICE_SHARED_DATA&)> read;
};

// Goes through uint32_t so a negative int32 keeps its 32-bit pattern instead of sign-extending; -1
// becomes 0x00000000FFFFFFFF rather than all ones.
std::uint64_t u(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Arrays are checked at their first and last element, which pins both their start and their
// stride. For example, CntrPropertyArrays[22][15] sits at 0x70C + (22*16+15)*4 = 0xCC8. CntrState
// elements are 16 bytes apart, which puts RunningSet at byte 12 of element 15 (0xDC8). Row order
// does not matter, since each row is checked alone.
const std::array kFields = {
    FieldCase{"BlockSize", 0x000, 4, [](const auto& b) { return b.BlockSize; }},
    FieldCase{"ProductID", 0x004, 4, [](const auto& b) { return b.ProductID; }},
    FieldCase{"DeviceNumber", 0x008, 4, [](const auto& b) { return u(b.DeviceNumber); }},
    FieldCase{"BoardID", 0x00C, 4, [](const auto& b) { return b.BoardID; }},
    FieldCase{"BusNumber", 0x010, 4, [](const auto& b) { return b.BusNumber; }},
    FieldCase{"SlotNumber", 0x014, 4, [](const auto& b) { return b.SlotNumber; }},
    FieldCase{"ModelName[0]", 0x018, 2, [](const auto& b) { return std::uint64_t{b.ModelName[0]}; }},
    FieldCase{"ModelName[15]", 0x036, 2, [](const auto& b) { return std::uint64_t{b.ModelName[15]}; }},
    FieldCase{"WindowCount", 0x038, 4, [](const auto& b) { return b.WindowCount; }},
    FieldCase{"DoPortCount", 0x03C, 4, [](const auto& b) { return b.DoPortCount; }},
    FieldCase{"DiPortCount", 0x040, 4, [](const auto& b) { return b.DiPortCount; }},
    FieldCase{"DiSnapSupport", 0x044, 4, [](const auto& b) { return b.DiSnapSupport; }},
    FieldCase{"DiintChannelCount", 0x048, 4, [](const auto& b) { return b.DiintChannelCount; }},
    FieldCase{"DiPmPortCount", 0x04C, 4, [](const auto& b) { return b.DiPmPortCount; }},
    FieldCase{"DiCosPortCount", 0x050, 4, [](const auto& b) { return b.DiCosPortCount; }},
    FieldCase{"DiFltPortCount", 0x054, 4, [](const auto& b) { return b.DiFltPortCount; }},
    FieldCase{"DiFltChannelMask[0]", 0x05C, 1, [](const auto& b) { return b.DiFltChannelMask[0]; }},
    FieldCase{"DiFltChannelMask[15]", 0x06B, 1, [](const auto& b) { return b.DiFltChannelMask[15]; }},
    FieldCase{"CntrChannelCount", 0x06C, 4, [](const auto& b) { return b.CntrChannelCount; }},
    FieldCase{"EventListLength", 0x078, 4, [](const auto& b) { return b.EventListLength; }},
    FieldCase{"IntStatusRegCount", 0x088, 4, [](const auto& b) { return b.IntStatusRegCount; }},
    FieldCase{"IntEventIds[0]", 0x08C, 4, [](const auto& b) { return u(b.IntEventIds[0]); }},
    FieldCase{"IntEventIds[63]", 0x188, 4, [](const auto& b) { return u(b.IntEventIds[63]); }},
    FieldCase{"HwInfo", 0x18C, 4, [](const auto& b) { return b.HwInfo; }},
    FieldCase{"FirmwareVersion", 0x190, 4, [](const auto& b) { return b.FirmwareVersion; }},
    FieldCase{"FwChunkSize", 0x198, 2, [](const auto& b) { return b.FwChunkSize; }},
    FieldCase{"Interrupt", 0x1A0, 4, [](const auto& b) { return b.Interrupt; }},
    FieldCase{"InitOnLoad", 0x1A4, 4, [](const auto& b) { return b.InitOnLoad; }},
    FieldCase{"DoPortState[0]", 0x1CC, 1, [](const auto& b) { return b.DoPortState[0]; }},
    FieldCase{"DoPortState[15]", 0x1DB, 1, [](const auto& b) { return b.DoPortState[15]; }},
    FieldCase{"DiintTrigEdge[0]", 0x1DC, 1, [](const auto& b) { return b.DiintTrigEdge[0]; }},
    FieldCase{"DiintTrigEdge[15]", 0x1EB, 1, [](const auto& b) { return b.DiintTrigEdge[15]; }},
    FieldCase{"DiInversePorts[0]", 0x26C, 1, [](const auto& b) { return b.DiInversePorts[0]; }},
    FieldCase{"DiInversePorts[15]", 0x27B, 1, [](const auto& b) { return b.DiInversePorts[15]; }},
    FieldCase{"DiCosChEnabled[0]", 0x27C, 1, [](const auto& b) { return b.DiCosChEnabled[0]; }},
    FieldCase{"DiCosChEnabled[15]", 0x28B, 1, [](const auto& b) { return b.DiCosChEnabled[15]; }},
    FieldCase{"DiPmChEnabled[0]", 0x28C, 1, [](const auto& b) { return b.DiPmChEnabled[0]; }},
    FieldCase{"DiPmChEnabled[15]", 0x29B, 1, [](const auto& b) { return b.DiPmChEnabled[15]; }},
    FieldCase{"DiPmPortsVal[0]", 0x29C, 1, [](const auto& b) { return b.DiPmPortsVal[0]; }},
    FieldCase{"DiPmPortsVal[15]", 0x2AB, 1, [](const auto& b) { return b.DiPmPortsVal[15]; }},
    FieldCase{"DiFltChEnabled[0]", 0x2AC, 1, [](const auto& b) { return b.DiFltChEnabled[0]; }},
    FieldCase{"DiFltChEnabled[15]", 0x2BB, 1, [](const auto& b) { return b.DiFltChEnabled[15]; }},
    FieldCase{"DiFltBlkIntvl", 0x2BC, 4, [](const auto& b) { return b.DiFltBlkIntvl; }},
    FieldCase{"DoRegOffset", 0x620, 4, [](const auto& b) { return b.DoRegOffset; }},
    FieldCase{"DiRegOffset", 0x624, 4, [](const auto& b) { return b.DiRegOffset; }},
    FieldCase{"IntCtrlRegOffset", 0x62C, 4, [](const auto& b) { return b.IntCtrlRegOffset; }},
    FieldCase{"IntStatusLatch[0]", 0x630, 4, [](const auto& b) { return b.IntStatusLatch[0]; }},
    FieldCase{"IntStatusLatch[1]", 0x634, 4, [](const auto& b) { return b.IntStatusLatch[1]; }},
    FieldCase{"EventFlags[0]", 0x638, 4, [](const auto& b) { return b.EventFlags[0]; }},
    FieldCase{"EventFlags[36]", 0x6C8, 4, [](const auto& b) { return b.EventFlags[36]; }},
    FieldCase{"SnapSequence[0]", 0x560, 4, [](const auto& b) { return b.SnapSequence[0]; }},
    FieldCase{"SnapSequence[36]", 0x5F0, 4, [](const auto& b) { return b.SnapSequence[36]; }},
    FieldCase{"CntrPropertyArrays[0][0]", 0x70C, 4, [](const auto& b) { return b.CntrPropertyArrays[0][0]; }},
    FieldCase{"CntrPropertyArrays[22][15]", 0xCC8, 4, [](const auto& b) { return b.CntrPropertyArrays[22][15]; }},
    FieldCase{"CntrState[0].Function", 0xCCC, 4, [](const auto& b) { return b.CntrState[0].Function; }},
    FieldCase{"CntrState[1].Function", 0xCDC, 4, [](const auto& b) { return b.CntrState[1].Function; }},
    FieldCase{"CntrState[15].RunningSet", 0xDC8, 4, [](const auto& b) { return b.CntrState[15].RunningSet; }},
    FieldCase{"WindowPhysAddr[0]", 0xDD0, 8, [](const auto& b) { return b.WindowPhysAddr[0]; }},
    FieldCase{"WindowPhysAddr[4]", 0xDF0, 8, [](const auto& b) { return b.WindowPhysAddr[4]; }},
    FieldCase{"WindowLength[0]", 0xDF8, 4, [](const auto& b) { return b.WindowLength[0]; }},
    FieldCase{"WindowLength[4]", 0xE08, 4, [](const auto& b) { return b.WindowLength[4]; }},
    FieldCase{"WindowKindPos[0]", 0xE0C, 4, [](const auto& b) { return b.WindowKindPos[0]; }},
    FieldCase{"WindowKindPos[4]", 0xE1C, 4, [](const auto& b) { return b.WindowKindPos[4]; }},
};

// Each row builds a fresh image, so no row's bytes leak into another. SCOPED_TRACE names the field
// in any failure.
TEST(SharedBlockLayout, EveryFieldReadsTheBytesAtItsOffset) {
  for (const FieldCase& field : kFields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.read(block_with_pattern_at(field.offset, field.width)), pattern(field.width));
  }
}

TEST(SharedBlockLayout, BoardConstants) {
  // 3624 bytes is 0xE28. Both the struct size and the constant are pinned, so the byte arrays and
  // bit_cast in the helpers agree with the struct.
  EXPECT_EQ(sizeof(DEVICE_SHARED_DATA), 3624u);
  EXPECT_EQ(kSharedBlockSize, 3624u);
  EXPECT_EQ(kProductId, 2067u);
  EXPECT_EQ(kDoRegOffset, 0x100u);
  EXPECT_EQ(kDiRegOffset, 0x104u);
  EXPECT_EQ(kIntCtrlRegOffset, 0x160u);
  // These capacities match the last indices checked above. Arrays of 16 end at [15], 37 event
  // indices end at EventFlags[36] and SnapSequence[36], and 5 window slots end at [4].
  EXPECT_EQ(kArrayCapacity, 16u);
  EXPECT_EQ(kEventIndexCount, 37u);
  EXPECT_EQ(kWindowSlotCount, 5u);
}

// Subtracts the block's address from the field's as byte pointers, giving the field's offset.
// field must point into block for the result to mean anything.
std::size_t offset_in(const DEVICE_SHARED_DATA& block, const void* field) {
  return static_cast<std::size_t>(static_cast<const unsigned char*>(field) -
                                  reinterpret_cast<const unsigned char*>(&block));
}

TEST(SharedBlockSnapshots, EverySnapshotIndexAddressesItsRangeAndData) {
  // Index 0 has no snapshot slot (see the next test), so indices run from 1 to kEventIndexCount -
  // 1 = 36.
  for (std::size_t index = 1; index < kEventIndexCount; ++index) {
    SCOPED_TRACE(index);
    // Range slots are 2 bytes at 0x2BE + 2*index, so index 1 starts at 0x2C0, just past
    // DiFltBlkIntvl's bytes 0x2BC to 0x2BF. The pattern 0x2211 puts 0x11 in FirstPort and 0x22 in
    // PortCount, one byte each.
    const DEVICE_SHARED_DATA range_block = block_with_pattern_at(0x2BE + 2 * index, 2);
    const SnapRangeSlot* range = snap_range(range_block, index);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(offset_in(range_block, range), snap_range_offset(index));
    EXPECT_EQ(range->FirstPort, 0x11);
    EXPECT_EQ(range->PortCount, 0x22);

    // Data slots are 16 bytes at 0x310 + 16*index, so index 36 ends at 0x560, where
    // SnapSequence[0] begins. Only 8 bytes are written: byte 7 reads 0x88 and byte 8 keeps the
    // 0xFF fill, which shows the slot starts exactly at the written bytes.
    const DEVICE_SHARED_DATA data_block = block_with_pattern_at(0x310 + 16 * index, 8);
    const SnapBytes* data = snap_data(data_block, index);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(offset_in(data_block, data), snap_data_offset(index));
    // Checks the formula directly as well as snap_data_offset, so the helper and the returned
    // pointer both match the fixed layout.
    EXPECT_EQ(offset_in(data_block, data), 0x310 + 16 * index);
    EXPECT_EQ((*data)[0], 0x11);
    EXPECT_EQ((*data)[7], 0x88);
    EXPECT_EQ((*data)[8], 0xFF);
  }
}

TEST(SharedBlockSnapshots, IndicesWithoutSnapshotHaveNoSlot) {
  // Value-initialised, so every byte is zero. The indices tried are 0, one past the last, and one
  // far out of range; each must give nullptr rather than an address.
  DEVICE_SHARED_DATA block{};
  for (std::size_t index : {std::size_t{0}, kEventIndexCount, std::size_t{1000}}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(snap_range(block, index), nullptr);
    EXPECT_EQ(snap_data(block, index), nullptr);
  }
}

// Writing DiFltBlkIntvl may change only bytes 0x2BC to 0x2BF. Little-endian, the low byte 0xDD
// lands at 0x2BC and the high byte 0xAA at 0x2BF.
TEST(SharedBlockSnapshots, FilterIntervalTouchesOnlyItsFourBytes) {
  DEVICE_SHARED_DATA block{};
  const auto before = std::bit_cast<BlockBytes>(block);
  block.DiFltBlkIntvl = 0xAABBCCDD;
  const auto after = std::bit_cast<BlockBytes>(block);
  for (std::size_t offset = 0; offset < kSharedBlockSize; ++offset) {
    if (offset >= 0x2BC && offset < 0x2C0) continue;
    EXPECT_EQ(before[offset], after[offset]) << "offset " << offset;
  }
  EXPECT_EQ(after[0x2BC], 0xDD);
  EXPECT_EQ(after[0x2BF], 0xAA);
  // Index 1's range slot starts at 0x2C0, right after the interval, so it must still read zero.
  EXPECT_EQ(snap_range(block, 1)->FirstPort, 0);
}

}  // namespace
}  // namespace zyn
