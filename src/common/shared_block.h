#pragma once
// DEVICE_SHARED_DATA: the 3624-byte block the driver keeps per board and maps
// read/write into every process that opens the board. Its byte layout is a
// data format between driver and library, so every field sits at a fixed
// offset, proven below. Little-endian; reserved bytes are zero and carry no
// meaning. Arrays indexed by port, channel or counter hold kArrayCapacity
// elements whatever the model offers.
//
// Every process that opens the board may write any byte of the block: a value
// read back from it is outside input and is checked before it bounds an access.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/counter_state.h"
#include "common/event_ids.h"

namespace zyn {

static_assert(std::endian::native == std::endian::little, "the shared block is little-endian");

inline constexpr std::uint32_t kSharedBlockSize = 3624;
inline constexpr std::uint32_t kProductId = 2067;
inline constexpr std::int32_t kDeviceNumberUnassigned = -1;

// Register offsets in register window 1, fixed at device creation.
inline constexpr std::uint32_t kDoRegOffset = 0x100;       // DO port p at 0x100 + p
inline constexpr std::uint32_t kDiRegOffset = 0x104;       // DI port p at 0x104 + p
inline constexpr std::uint32_t kIntCtrlRegOffset = 0x160;  // 16-byte interrupt block per DI port

inline constexpr std::size_t kArrayCapacity = 16;          // ports, channels, counters
inline constexpr std::size_t kWindowSlotCount = 5;
inline constexpr std::size_t kIntStatusRegCapacity = 2;
inline constexpr std::size_t kIntEventIdCount = 64;        // 32 per status register
inline constexpr std::size_t kSnapDataBytes = 16;
inline constexpr std::size_t kCounterPropertyArrayCount = 23;
inline constexpr std::size_t kModelNameChars = 16;

// First port and port count of the snapshot taken when an event fires.
struct SnapRangeSlot {
  std::uint8_t FirstPort;
  std::uint8_t PortCount;
};
static_assert(sizeof(SnapRangeSlot) == 2 && alignof(SnapRangeSlot) == 1);

using SnapBytes = std::array<std::uint8_t, kSnapDataBytes>;
using CounterPropertyArray = std::array<std::uint32_t, kArrayCapacity>;

struct DEVICE_SHARED_DATA {
  std::uint32_t BlockSize;
  std::uint32_t ProductID;
  std::int32_t DeviceNumber;
  std::uint32_t BoardID;
  std::uint32_t BusNumber;
  std::uint32_t SlotNumber;
  // Model description, copied from the model table at device creation.
  std::array<char16_t, kModelNameChars> ModelName;  // UTF-16, zero padded
  std::uint32_t WindowCount;
  std::uint32_t DoPortCount;
  std::uint32_t DiPortCount;
  std::uint32_t DiSnapSupport;
  std::uint32_t DiintChannelCount;
  std::uint32_t DiPmPortCount;
  std::uint32_t DiCosPortCount;
  std::uint32_t DiFltPortCount;
  std::uint32_t Reserved058;
  std::array<std::uint8_t, 16> DiFltChannelMask;  // channel n = bit n % 8 of byte n / 8
  std::uint32_t CntrChannelCount;
  std::array<std::uint32_t, 2> Reserved070;
  std::uint32_t EventListLength;
  std::array<std::uint32_t, 3> Reserved07C;
  std::uint32_t IntStatusRegCount;
  std::array<std::int32_t, kIntEventIdCount> IntEventIds;  // entry 32 r + b, -1 = none
  // Identity read at bring-up.
  std::uint32_t HwInfo;
  std::uint32_t FirmwareVersion;
  std::uint32_t Reserved194;
  std::uint16_t FwChunkSize;
  std::array<std::uint8_t, 6> Reserved19A;
  std::uint32_t Interrupt;
  std::uint32_t InitOnLoad;
  std::array<std::uint8_t, 36> Reserved1A8;
  // Digital input/output settings.
  std::array<std::uint8_t, kArrayCapacity> DoPortState;
  std::array<std::uint8_t, kArrayCapacity> DiintTrigEdge;
  std::array<std::uint8_t, 128> Reserved1EC;
  std::array<std::uint8_t, kArrayCapacity> DiInversePorts;
  std::array<std::uint8_t, kArrayCapacity> DiCosChEnabled;
  std::array<std::uint8_t, kArrayCapacity> DiPmChEnabled;
  std::array<std::uint8_t, kArrayCapacity> DiPmPortsVal;
  std::array<std::uint8_t, kArrayCapacity> DiFltChEnabled;
  std::uint32_t DiFltBlkIntvl;
  // Snapshot range of event index i at 0x2BE + 2 i, i = 1..36. The slot of
  // index 0 would be the upper half of DiFltBlkIntvl; that index never takes a
  // snapshot, so the slots start with index 1. Use snap_range().
  std::array<SnapRangeSlot, kEventIndexCount - 1> SnapRangeSlots;
  std::array<std::uint8_t, 8> Reserved308;
  // Port bytes captured when event index i fired, at 0x310 + 16 i. Use snap_data().
  std::array<SnapBytes, kEventIndexCount> SnapData;
  // Per event index, a sequence word the driver raises to odd before it writes
  // the event's SnapData and to even after: a reader that reads the same even
  // value before and after its copy has a snapshot of one occurrence. Use
  // read_snapshot() (common/snapshot_sequence.h). Written by the driver alone,
  // with atomic stores.
  std::array<std::uint32_t, kEventIndexCount> SnapSequence;
  std::array<std::uint8_t, 44> Reserved5F4;
  std::uint32_t DoRegOffset;
  std::uint32_t DiRegOffset;
  std::uint32_t Reserved628;
  std::uint32_t IntCtrlRegOffset;
  // Interrupt and event state, shared with the interrupt routines: access the
  // words with atomic operations only.
  std::array<std::uint32_t, kIntStatusRegCapacity> IntStatusLatch;
  std::array<std::uint32_t, kEventIndexCount> EventFlags;
  std::array<std::uint8_t, 64> Reserved6CC;
  // Counter settings: array a, element n belongs to counter n (see counter_property_arrays.h).
  std::array<CounterPropertyArray, kCounterPropertyArrayCount> CntrPropertyArrays;
  std::array<::zyn::CntrState, kArrayCapacity> CntrState;
  std::uint32_t ReservedDCC;
  // Register windows, slot k = window of kind k.
  std::array<std::uint64_t, kWindowSlotCount> WindowPhysAddr;
  std::array<std::uint32_t, kWindowSlotCount> WindowLength;
  std::array<std::uint32_t, kWindowSlotCount> WindowKindPos;
  std::array<std::uint32_t, 2> ReservedE20;
};

static_assert(std::is_standard_layout_v<DEVICE_SHARED_DATA>);
static_assert(std::is_trivially_copyable_v<DEVICE_SHARED_DATA>);
static_assert(sizeof(DEVICE_SHARED_DATA) == kSharedBlockSize);
static_assert(offsetof(DEVICE_SHARED_DATA, BlockSize) == 0x000);
static_assert(offsetof(DEVICE_SHARED_DATA, ProductID) == 0x004);
static_assert(offsetof(DEVICE_SHARED_DATA, DeviceNumber) == 0x008);
static_assert(offsetof(DEVICE_SHARED_DATA, BoardID) == 0x00C);
static_assert(offsetof(DEVICE_SHARED_DATA, BusNumber) == 0x010);
static_assert(offsetof(DEVICE_SHARED_DATA, SlotNumber) == 0x014);
static_assert(offsetof(DEVICE_SHARED_DATA, ModelName) == 0x018);
static_assert(offsetof(DEVICE_SHARED_DATA, WindowCount) == 0x038);
static_assert(offsetof(DEVICE_SHARED_DATA, DoPortCount) == 0x03C);
static_assert(offsetof(DEVICE_SHARED_DATA, DiPortCount) == 0x040);
static_assert(offsetof(DEVICE_SHARED_DATA, DiSnapSupport) == 0x044);
static_assert(offsetof(DEVICE_SHARED_DATA, DiintChannelCount) == 0x048);
static_assert(offsetof(DEVICE_SHARED_DATA, DiPmPortCount) == 0x04C);
static_assert(offsetof(DEVICE_SHARED_DATA, DiCosPortCount) == 0x050);
static_assert(offsetof(DEVICE_SHARED_DATA, DiFltPortCount) == 0x054);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved058) == 0x058);
static_assert(offsetof(DEVICE_SHARED_DATA, DiFltChannelMask) == 0x05C);
static_assert(offsetof(DEVICE_SHARED_DATA, CntrChannelCount) == 0x06C);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved070) == 0x070);
static_assert(offsetof(DEVICE_SHARED_DATA, EventListLength) == 0x078);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved07C) == 0x07C);
static_assert(offsetof(DEVICE_SHARED_DATA, IntStatusRegCount) == 0x088);
static_assert(offsetof(DEVICE_SHARED_DATA, IntEventIds) == 0x08C);
static_assert(offsetof(DEVICE_SHARED_DATA, HwInfo) == 0x18C);
static_assert(offsetof(DEVICE_SHARED_DATA, FirmwareVersion) == 0x190);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved194) == 0x194);
static_assert(offsetof(DEVICE_SHARED_DATA, FwChunkSize) == 0x198);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved19A) == 0x19A);
static_assert(offsetof(DEVICE_SHARED_DATA, Interrupt) == 0x1A0);
static_assert(offsetof(DEVICE_SHARED_DATA, InitOnLoad) == 0x1A4);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved1A8) == 0x1A8);
static_assert(offsetof(DEVICE_SHARED_DATA, DoPortState) == 0x1CC);
static_assert(offsetof(DEVICE_SHARED_DATA, DiintTrigEdge) == 0x1DC);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved1EC) == 0x1EC);
static_assert(offsetof(DEVICE_SHARED_DATA, DiInversePorts) == 0x26C);
static_assert(offsetof(DEVICE_SHARED_DATA, DiCosChEnabled) == 0x27C);
static_assert(offsetof(DEVICE_SHARED_DATA, DiPmChEnabled) == 0x28C);
static_assert(offsetof(DEVICE_SHARED_DATA, DiPmPortsVal) == 0x29C);
static_assert(offsetof(DEVICE_SHARED_DATA, DiFltChEnabled) == 0x2AC);
static_assert(offsetof(DEVICE_SHARED_DATA, DiFltBlkIntvl) == 0x2BC);
static_assert(offsetof(DEVICE_SHARED_DATA, SnapRangeSlots) == 0x2BE + 2 * 1);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved308) == 0x308);
static_assert(offsetof(DEVICE_SHARED_DATA, SnapData) == 0x310);
static_assert(offsetof(DEVICE_SHARED_DATA, SnapSequence) == 0x560);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved5F4) == 0x5F4);
static_assert(offsetof(DEVICE_SHARED_DATA, DoRegOffset) == 0x620);
static_assert(offsetof(DEVICE_SHARED_DATA, DiRegOffset) == 0x624);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved628) == 0x628);
static_assert(offsetof(DEVICE_SHARED_DATA, IntCtrlRegOffset) == 0x62C);
static_assert(offsetof(DEVICE_SHARED_DATA, IntStatusLatch) == 0x630);
static_assert(offsetof(DEVICE_SHARED_DATA, EventFlags) == 0x638);
static_assert(offsetof(DEVICE_SHARED_DATA, Reserved6CC) == 0x6CC);
static_assert(offsetof(DEVICE_SHARED_DATA, CntrPropertyArrays) == 0x70C);
static_assert(offsetof(DEVICE_SHARED_DATA, CntrState) == 0xCCC);
static_assert(offsetof(DEVICE_SHARED_DATA, ReservedDCC) == 0xDCC);
static_assert(offsetof(DEVICE_SHARED_DATA, WindowPhysAddr) == 0xDD0);
static_assert(offsetof(DEVICE_SHARED_DATA, WindowLength) == 0xDF8);
static_assert(offsetof(DEVICE_SHARED_DATA, WindowKindPos) == 0xE0C);
static_assert(offsetof(DEVICE_SHARED_DATA, ReservedE20) == 0xE20);

// Event indices that own a snapshot: 1..36 (index 0, property changed, never
// takes one).
constexpr bool has_snapshot(std::size_t index) { return index >= 1 && index < kEventIndexCount; }

// Block offsets of the snapshot range and snapshot data of an event index.
constexpr std::size_t snap_range_offset(std::size_t index) { return 0x2BE + 2 * index; }
constexpr std::size_t snap_data_offset(std::size_t index) { return 0x310 + kSnapDataBytes * index; }

// The snapshot range slot of an event index; null for an index without a snapshot.
constexpr SnapRangeSlot* snap_range(DEVICE_SHARED_DATA& block, std::size_t index) {
  return has_snapshot(index) ? &block.SnapRangeSlots[index - 1] : nullptr;
}
constexpr const SnapRangeSlot* snap_range(const DEVICE_SHARED_DATA& block, std::size_t index) {
  return has_snapshot(index) ? &block.SnapRangeSlots[index - 1] : nullptr;
}

// The captured port bytes of an event index; null for an index without a snapshot.
constexpr SnapBytes* snap_data(DEVICE_SHARED_DATA& block, std::size_t index) {
  return has_snapshot(index) ? &block.SnapData[index] : nullptr;
}
constexpr const SnapBytes* snap_data(const DEVICE_SHARED_DATA& block, std::size_t index) {
  return has_snapshot(index) ? &block.SnapData[index] : nullptr;
}

}  // namespace zyn
