/*
 * Serves the digital input and output requests. Port reads and DO writes go byte by byte through
 * window 1 at the model's register offsets and wrap at the port count. Trigger-edge,
 * change-of-state and pattern settings are copied into the block's arrays and must fit without
 * wrapping. The filter requests read, modify and write fields of the per-port interrupt blocks at
 * IntCtrlRegOffset. Counts and offsets used as bounds come from the extension's private model
 * copy.
 */
#include "wnt_sys/digital_io_requests.h"

#include <cstring>

#include "common/board_registers.h"
#include "common/request_buffers.h"
#include "common/result_code.h"

namespace zyn::sys {
namespace {

namespace io = board_regs::io;

void* io_window(const DEVICE_EXTENSION& extension) { return extension.Windows[board_regs::kIoWindow].Va; }

// The stored arrays a request fills, one byte per port or channel.
using PortBytes = std::array<std::uint8_t, kArrayCapacity>;

// Copies count bytes of the input from `offset` into array[first..].
// The caller has checked both ranges.
void store_bytes(PortBytes& array, std::uint32_t first, std::uint32_t count, std::span<const std::byte> input,
                 std::size_t offset) {
  std::memcpy(array.data() + first, input.subspan(offset, count).data(), count);
}

// A request that stores count bytes from `data_offset` at first..first+count-1
// of an array of `limit` entries: a short input or a range beyond the limit
// fails with `failure`, before anything is stored.
nt::Status store_settings(RequestContext& context, PortBytes& array, std::uint32_t first, std::uint32_t count,
                          std::size_t data_offset, std::uint32_t limit, nt::Status failure) {
  // All checks run before storing: the input length twice, then first + count against the limit in
  // 64 bits, so a huge first cannot wrap to a small sum. For example, limit 8, first 6 and count 3
  // give 9, which fails.
  if (context.input.size() < std::size_t{count} + 12 || context.input.size() < data_offset + count ||
      std::uint64_t{first} + count > limit)
    return failure;
  store_bytes(array, first, count, context.input, data_offset);
  return nt::kSuccess;
}

struct Ports {
  std::uint32_t count;       // ports on the board
  std::uint32_t reg_offset;  // port p at reg_offset + p in window 1
};

// Reads count ports from `first`, wrapping at the port count, each XOR its
// mask (none for the DO read-back).
nt::Status read_ports(RequestContext& context, Ports ports, const PortBytes* inversion) {
  const std::uint32_t first = read_u32(context.input, offsetof(PortRange, FirstPort));
  const std::uint32_t count = read_u32(context.input, offsetof(PortRange, Count));
  // Only first is checked against the ports; count is bounded by the output instead. Wrapping
  // repeats ports: with 3 ports, first 2 and count 4 read ports 2, 0, 1, 2.
  if (first >= ports.count) return ResultOutOfRange;
  if (context.output.size() < count) return ResultBufferTooSmall;
  std::uint32_t p = first;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t value = kf::read_register_u8(io_window(context.extension), ports.reg_offset + p);
    // p stays below the port count, which model_fits_block keeps within the array.
    if (inversion != nullptr) value ^= (*inversion)[p];
    context.output[i] = std::byte{value};
    p = (p + 1) % ports.count;
  }
  context.information = count;
  return nt::kSuccess;
}

void set_filter_interval(DEVICE_EXTENSION& extension, std::uint32_t interval, std::uint32_t count) {
  // The interval is published to the block first. It is then written into each interrupt block,
  // keeping the register's bits outside kFilterIntervalMask.
  kf::interlocked_write(extension.Shared->DiFltBlkIntvl, interval);
  for (std::uint32_t p = 0; p < count; ++p) {
    // Interrupt block p sits kIntBlockStride bytes after block p - 1, starting at
    // IntCtrlRegOffset.
    const std::uint32_t filter = extension.Model.IntCtrlRegOffset + io::kIntBlockStride * p + io::kIntFilter;
    const std::uint32_t value = kf::read_register_u32(io_window(extension), filter);
    kf::write_register_u32(io_window(extension), filter,
                           (value & ~io::kFilterIntervalMask) | (interval & io::kFilterIntervalMask));
  }
}

void set_filter_masks(DEVICE_EXTENSION& extension, std::uint32_t first, std::span<const std::byte> masks) {
  for (std::uint32_t i = 0; i < masks.size(); ++i) {
    const std::uint32_t q = first + i;
    const std::uint8_t mask = byte_at(masks, i);
    // The block keeps the whole byte. The register gets it shifted into the filter-enable field
    // after that field is cleared.
    extension.Shared->DiFltChEnabled[q] = mask;
    const std::uint32_t config = extension.Model.IntCtrlRegOffset + io::kIntBlockStride * q + io::kIntConfig;
    const std::uint32_t value = kf::read_register_u32(io_window(extension), config);
    kf::write_register_u32(io_window(extension), config,
                           (value & ~(io::kCfgFieldMask << io::kCfgFilterEnableShift)) |
                               (std::uint32_t{mask} << io::kCfgFilterEnableShift));
  }
}

}  // namespace

nt::Status di_read_ports(RequestContext& context) {
  const BoardModel& model = context.extension.Model;
  // Each DI value is XORed with the block's DiInversePorts byte for its port.
  return read_ports(context, {model.DiPortCount, model.DiRegOffset}, &context.extension.Shared->DiInversePorts);
}

nt::Status do_read_back_ports(RequestContext& context) {
  const BoardModel& model = context.extension.Model;
  return read_ports(context, {model.DoPortCount, model.DoRegOffset}, nullptr);
}

nt::Status do_write_ports(RequestContext& context) {
  DEVICE_EXTENSION& extension = context.extension;
  const std::uint32_t first = read_u32(context.input, offsetof(DoWritePortsInput, FirstPort));
  const std::uint32_t count = read_u32(context.input, offsetof(DoWritePortsInput, Count));
  // As in read_ports, count is not bounded by the ports, and a longer count writes ports again.
  // With 2 ports, first 1 and count 3 write ports 1, 0, 1, and port 1 keeps the third value.
  if (first >= extension.Model.DoPortCount) return ResultOutOfRange;
  // The whole input is checked before the first register is written.
  if (context.input.size() < offsetof(DoWritePortsInput, Values) + std::size_t{count}) return ResultBufferTooSmall;
  std::uint32_t p = first;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t value = byte_at(context.input, offsetof(DoWritePortsInput, Values) + i);
    const std::uint32_t port = extension.Model.DoRegOffset + p;
    kf::write_register_u8(io_window(extension), port, value);
    kf::read_register_u8(io_window(extension), port);  // pushes the write out to the board
    // The block's DoPortState follows each write.
    extension.Shared->DoPortState[p] = value;
    p = (p + 1) % extension.Model.DoPortCount;
  }
  return nt::kSuccess;
}

// Trigger edges are bounded by the DI interrupt channel count and fail with ResultOutOfRange. The
// change-of-state and pattern settings below are bounded only by the array capacity and fail with
// kUnsuccessful.
nt::Status diint_set_trig_edge(RequestContext& context) {
  return store_settings(context, context.extension.Shared->DiintTrigEdge,
                        read_u32(context.input, offsetof(DiintSetTrigEdgeInput, FirstChannel)),
                        read_u32(context.input, offsetof(DiintSetTrigEdgeInput, Count)),
                        offsetof(DiintSetTrigEdgeInput, Edges), context.extension.Model.DiintChannelCount,
                        ResultOutOfRange);
}

nt::Status di_set_cos_enabled(RequestContext& context) {
  return store_settings(context, context.extension.Shared->DiCosChEnabled,
                        read_u32(context.input, offsetof(DiSetCosEnabledInput, FirstPort)),
                        read_u32(context.input, offsetof(DiSetCosEnabledInput, Count)),
                        offsetof(DiSetCosEnabledInput, Masks), kArrayCapacity, nt::kUnsuccessful);
}

nt::Status di_set_pattern(RequestContext& context) {
  DEVICE_SHARED_DATA& shared = *context.extension.Shared;
  // Any selector other than kPatternSelectValues stores the channel-enable array.
  const bool values = read_u32(context.input, offsetof(DiSetPatternInput, Selector)) == kPatternSelectValues;
  return store_settings(context, values ? shared.DiPmPortsVal : shared.DiPmChEnabled,
                        read_u32(context.input, offsetof(DiSetPatternInput, FirstPort)),
                        read_u32(context.input, offsetof(DiSetPatternInput, Count)),
                        offsetof(DiSetPatternInput, Bytes), kArrayCapacity, nt::kUnsuccessful);
}

// Selector 1 sets the interval of the interrupt blocks of ports 0..count-1,
// selector 2 the filter masks of ports first..first+count-1; each port names
// an interrupt block, so the ports stay below the DI port count.
nt::Status di_set_filter(RequestContext& context) {
  DEVICE_EXTENSION& extension = context.extension;
  const std::uint32_t selector = read_u32(context.input, offsetof(DiSetFilterInput, Selector));
  const std::uint32_t first = read_u32(context.input, offsetof(DiSetFilterInput, FirstPort));
  const std::uint32_t count = read_u32(context.input, offsetof(DiSetFilterInput, Count));
  const std::uint32_t ports = extension.Model.DiPortCount;
  if (selector == kFilterSelectInterval) {
    // The interval selector ignores first.
    if (count > ports) return ResultOutOfRange;
    set_filter_interval(extension, read_u32(context.input, offsetof(DiSetFilterInput, Interval)), count);
  } else if (selector == kFilterSelectMasks) {
    if (std::uint64_t{first} + count > ports) return ResultOutOfRange;
    // The masks follow the fixed part, starting at kDiSetFilterMinInput.
    if (context.input.size() < kDiSetFilterMinInput + std::size_t{count}) return ResultBufferTooSmall;
    set_filter_masks(extension, first, context.input.subspan(kDiSetFilterMinInput, count));
  }
  // An unknown selector changes nothing and still succeeds.
  return nt::kSuccess;
}

}  // namespace zyn::sys
