#pragma once
// Input and output buffers of the board's device I/O control requests, byte
// for byte. All fields are little-endian. Where a request carries a variable
// number of items after a fixed header, the struct holds room for the most the
// board can use (16 ports or counters, one firmware block) and the header
// length is the offset of the item array. Fields that carry a user address or
// an object handle are pointer-width on this platform.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/shared_block.h"

namespace zyn {

static_assert(sizeof(void*) == 8, "address slots of the request buffers are 8 bytes wide");

// IOCTL_GET_SHARED_BLOCK output: where the shared block is mapped in the caller.
struct SharedBlockAddress {
  std::uintptr_t Address;
};
static_assert(sizeof(SharedBlockAddress) == sizeof(void*));
static_assert(offsetof(SharedBlockAddress, Address) == 0);

// IOCTL_GET_EVENT_COUNTS output: per event index, how often the event occurred
// (each status bit the board raised for it, each property-changed notice) and
// how often its event objects were signalled (once per clearing of its flag).
// Occurrences beyond the signals were merged into a signal already pending.
// Both counts start at 0 when the board's device is created and wrap at 2^64.
struct EventCount {
  std::uint64_t Occurrences;
  std::uint64_t Signals;
};
static_assert(sizeof(EventCount) == 16);
static_assert(offsetof(EventCount, Signals) == 8);
using EventCountsOutput = std::array<EventCount, kEventIndexCount>;
static_assert(sizeof(EventCountsOutput) == 16 * kEventIndexCount);

// IOCTL_GET_REGISTER_MAPPINGS output: where register windows 1 and 2 are mapped in the caller.
struct RegisterMappings {
  std::uint64_t Window1Address;
  std::uint64_t Window2Address;
};
static_assert(sizeof(RegisterMappings) == 16);
static_assert(offsetof(RegisterMappings, Window1Address) == 0);
static_assert(offsetof(RegisterMappings, Window2Address) == 8);

// IOCTL_RESERVED_GET output: two zero words. The request's input (at least 4
// bytes) and IOCTL_RESERVED_SET's (at least 12 bytes) are not interpreted.
struct ReservedGetOutput {
  std::array<std::uint32_t, 2> Zero;
};
static_assert(sizeof(ReservedGetOutput) == 8);
inline constexpr std::size_t kReservedGetMinInput = 4;
inline constexpr std::size_t kReservedSetMinInput = 12;

// IOCTL_REG_VALUE_WRITE input. IOCTL_REG_VALUE_READ takes the bare
// zero-terminated UTF-16 name as input and answers the value's data.
inline constexpr std::uint32_t kRegValueString = 1;
inline constexpr std::uint32_t kRegValueBinary = 3;
inline constexpr std::uint32_t kRegValueNumber = 4;
inline constexpr std::size_t kRegValueNameChars = 64;  // 63 characters and a zero

struct RegValueWriteHeader {
  std::uint32_t Marker;  // 1, written by the library, not read by the driver
  std::array<char16_t, kRegValueNameChars> Name;
  std::uint32_t Type;
  std::uint32_t DataLength;
};
static_assert(sizeof(RegValueWriteHeader) == 140);
static_assert(offsetof(RegValueWriteHeader, Marker) == 0);
static_assert(offsetof(RegValueWriteHeader, Name) == 4);
static_assert(offsetof(RegValueWriteHeader, Type) == 132);
static_assert(offsetof(RegValueWriteHeader, DataLength) == 136);
inline constexpr std::size_t kRegValueWriteDataOffset = sizeof(RegValueWriteHeader);
inline constexpr std::size_t kRegValueWriteMinInput = 144;

// IOCTL_PHYS_READ input, and the header of IOCTL_PHYS_WRITE's input (the bytes
// to write follow it).
struct PhysAddressHeader {
  std::uint32_t Address;
};
static_assert(sizeof(PhysAddressHeader) == 4);
inline constexpr std::size_t kPhysWriteDataOffset = sizeof(PhysAddressHeader);

// One record of IOCTL_EVENT_ATTACH and IOCTL_EVENT_DETACH; the input is an
// array of them (detach reads EventId only).
struct EventRecord {
  std::uint32_t EventId;
  std::uint32_t Unused;       // not read
  std::uint64_t EventHandle;  // event object of the calling process
};
static_assert(sizeof(EventRecord) == 16);
static_assert(offsetof(EventRecord, EventId) == 0);
static_assert(offsetof(EventRecord, Unused) == 4);
static_assert(offsetof(EventRecord, EventHandle) == 8);

// IOCTL_DI_SNAP_START input.
struct DiSnapStartInput {
  std::uint32_t EventId;
  std::uint32_t FirstPort;
  std::uint32_t PortCount;
};
static_assert(sizeof(DiSnapStartInput) == 12);
static_assert(offsetof(DiSnapStartInput, EventId) == 0);
static_assert(offsetof(DiSnapStartInput, FirstPort) == 4);
static_assert(offsetof(DiSnapStartInput, PortCount) == 8);

// IOCTL_DI_SNAP_STOP input.
struct DiSnapStopInput {
  std::uint32_t EventId;
};
static_assert(sizeof(DiSnapStopInput) == 4);

// IOCTL_DIINT_SET_TRIG_EDGE input: one edge byte per channel (1 rising, 2 falling).
inline constexpr std::uint8_t kTrigEdgeRising = 1;
inline constexpr std::uint8_t kTrigEdgeFalling = 2;

struct DiintSetTrigEdgeInput {
  std::uint32_t Unused;  // the library writes 1
  std::uint32_t FirstChannel;
  std::uint32_t Count;
  std::array<std::uint8_t, kArrayCapacity> Edges;
};
static_assert(sizeof(DiintSetTrigEdgeInput) == 28);
static_assert(offsetof(DiintSetTrigEdgeInput, Unused) == 0);
static_assert(offsetof(DiintSetTrigEdgeInput, FirstChannel) == 4);
static_assert(offsetof(DiintSetTrigEdgeInput, Count) == 8);
static_assert(offsetof(DiintSetTrigEdgeInput, Edges) == 12);

// IOCTL_DI_SET_COS_ENABLED input: one enable mask per port. The driver asks
// for 12 + count bytes although the masks start at 8, so the library sends
// the whole 28-byte struct.
struct DiSetCosEnabledInput {
  std::uint32_t FirstPort;
  std::uint32_t Count;
  std::array<std::uint8_t, kArrayCapacity> Masks;
  std::array<std::uint8_t, 4> Tail;
};
static_assert(sizeof(DiSetCosEnabledInput) == 28);
static_assert(offsetof(DiSetCosEnabledInput, FirstPort) == 0);
static_assert(offsetof(DiSetCosEnabledInput, Count) == 4);
static_assert(offsetof(DiSetCosEnabledInput, Masks) == 8);
static_assert(offsetof(DiSetCosEnabledInput, Tail) == 24);
inline constexpr std::size_t kDiSetCosEnabledFixedLength = 12;

// IOCTL_DI_SET_PATTERN input: selector 1 sends pattern values, any other
// selector enable masks (the library uses 15).
inline constexpr std::uint32_t kPatternSelectValues = 1;
inline constexpr std::uint32_t kPatternSelectMasks = 15;

struct DiSetPatternInput {
  std::uint32_t Selector;
  std::uint32_t FirstPort;
  std::uint32_t Count;
  std::array<std::uint8_t, kArrayCapacity> Bytes;
};
static_assert(sizeof(DiSetPatternInput) == 28);
static_assert(offsetof(DiSetPatternInput, Selector) == 0);
static_assert(offsetof(DiSetPatternInput, FirstPort) == 4);
static_assert(offsetof(DiSetPatternInput, Count) == 8);
static_assert(offsetof(DiSetPatternInput, Bytes) == 12);

// IOCTL_DI_SET_FILTER input: selector 1 sets the interval, selector 2 the
// per-port filter enable masks. At least the 16-byte header.
inline constexpr std::uint32_t kFilterSelectInterval = 1;
inline constexpr std::uint32_t kFilterSelectMasks = 2;

struct DiSetFilterInput {
  std::uint32_t Selector;
  std::uint32_t Interval;
  std::uint32_t FirstPort;
  std::uint32_t Count;
  std::array<std::uint8_t, kArrayCapacity> Masks;
};
static_assert(sizeof(DiSetFilterInput) == 32);
static_assert(offsetof(DiSetFilterInput, Selector) == 0);
static_assert(offsetof(DiSetFilterInput, Interval) == 4);
static_assert(offsetof(DiSetFilterInput, FirstPort) == 8);
static_assert(offsetof(DiSetFilterInput, Count) == 12);
static_assert(offsetof(DiSetFilterInput, Masks) == 16);
inline constexpr std::size_t kDiSetFilterMinInput = offsetof(DiSetFilterInput, Masks);

// IOCTL_DI_READ_PORTS and IOCTL_DO_READ_BACK_PORTS input; the output is one
// byte per port.
struct PortRange {
  std::uint32_t FirstPort;
  std::uint32_t Count;
};
static_assert(sizeof(PortRange) == 8);
static_assert(offsetof(PortRange, FirstPort) == 0);
static_assert(offsetof(PortRange, Count) == 4);

// IOCTL_DO_WRITE_PORTS input.
struct DoWritePortsInput {
  std::uint32_t FirstPort;
  std::uint32_t Count;
  std::array<std::uint8_t, kArrayCapacity> Values;
};
static_assert(sizeof(DoWritePortsInput) == 24);
static_assert(offsetof(DoWritePortsInput, FirstPort) == 0);
static_assert(offsetof(DoWritePortsInput, Count) == 4);
static_assert(offsetof(DoWritePortsInput, Values) == 8);

// IOCTL_COUNTER_SET_PROPERTY input: one value per counter from the first.
struct CounterSetPropertyInput {
  std::uint32_t PropertyId;
  std::uint32_t FirstCounter;
  std::uint32_t Count;
  std::array<std::uint32_t, kArrayCapacity> Values;
};
static_assert(sizeof(CounterSetPropertyInput) == 76);
static_assert(offsetof(CounterSetPropertyInput, PropertyId) == 0);
static_assert(offsetof(CounterSetPropertyInput, FirstCounter) == 4);
static_assert(offsetof(CounterSetPropertyInput, Count) == 8);
static_assert(offsetof(CounterSetPropertyInput, Values) == 12);

// IOCTL_COUNTER_START input: at least 12 bytes; the library sends 13, the
// last one 0.
struct CounterStartInput {
  std::uint32_t Function;
  std::uint32_t FirstCounter;
  std::uint32_t Count;
  std::uint8_t Tail;
};
static_assert(offsetof(CounterStartInput, Function) == 0);
static_assert(offsetof(CounterStartInput, FirstCounter) == 4);
static_assert(offsetof(CounterStartInput, Count) == 8);
static_assert(offsetof(CounterStartInput, Tail) == 12);
inline constexpr std::size_t kCounterStartMinInput = 12;
inline constexpr std::size_t kCounterStartSentLength = 13;

// IOCTL_COUNTER_RESET input.
struct CounterRange {
  std::uint32_t FirstCounter;
  std::uint32_t Count;
};
static_assert(sizeof(CounterRange) == 8);
static_assert(offsetof(CounterRange, FirstCounter) == 0);
static_assert(offsetof(CounterRange, Count) == 4);

// IOCTL_COUNTER_READ input, and one 12-byte record per counter of its output.
struct CounterReadInput {
  std::uint32_t FirstCounter;
  std::uint32_t Count;
  std::uint32_t Zero;  // not read
};
static_assert(sizeof(CounterReadInput) == 12);
static_assert(offsetof(CounterReadInput, FirstCounter) == 0);
static_assert(offsetof(CounterReadInput, Count) == 4);
static_assert(offsetof(CounterReadInput, Zero) == 8);

struct CounterReadRecord {
  std::uint32_t Valid;    // 1
  std::uint32_t Unused;   // not written by the driver
  std::uint32_t Value;    // the counter's count value register
};
static_assert(sizeof(CounterReadRecord) == 12);
static_assert(offsetof(CounterReadRecord, Valid) == 0);
static_assert(offsetof(CounterReadRecord, Unused) == 4);
static_assert(offsetof(CounterReadRecord, Value) == 8);

// IOCTL_FLASH_WRITE_BLOCK input (header and at most one firmware block) and output.
inline constexpr std::size_t kFlashBlockBytes = 4096;

struct FlashWriteBlockInput {
  std::uint32_t Address;
  std::uint32_t Length;
  std::array<std::uint8_t, kFlashBlockBytes> Data;
};
static_assert(sizeof(FlashWriteBlockInput) == 4104);
static_assert(offsetof(FlashWriteBlockInput, Address) == 0);
static_assert(offsetof(FlashWriteBlockInput, Length) == 4);
static_assert(offsetof(FlashWriteBlockInput, Data) == 8);
inline constexpr std::size_t kFlashWriteBlockMinInput = offsetof(FlashWriteBlockInput, Data);

struct FlashWriteBlockOutput {
  std::uint32_t Accepted;  // 1 when the board accepted the block
};
static_assert(sizeof(FlashWriteBlockOutput) == 4);

// IOCTL_USER_AREA_WRITE input (bytes beyond the first 32 are ignored) and
// IOCTL_USER_AREA_READ input; the read answers up to 28 data bytes.
inline constexpr std::size_t kUserAreaDataBytes = 28;

struct UserAreaWriteInput {
  std::uint32_t Tag;
  std::array<std::uint8_t, kUserAreaDataBytes> Data;
};
static_assert(sizeof(UserAreaWriteInput) == 32);
static_assert(offsetof(UserAreaWriteInput, Tag) == 0);
static_assert(offsetof(UserAreaWriteInput, Data) == 4);

struct UserAreaReadInput {
  std::uint32_t Tag;
};
static_assert(sizeof(UserAreaReadInput) == 4);

}  // namespace zyn
