// The properties of the digital-I/O function (handle kind 5): the board's DI
// layout as constant lists, and its DI settings in channel bytes (one byte per
// DI channel, channel 8p + j being bit j of port p) or port bytes. Settings are
// read from the shared block or, with the stored bit, from the stored copy, and
// written to the board through the driver or to the stored copy. Every row
// whose feature the board lacks answers ResultPropertyNotSupported.
#include <algorithm>
#include <array>
#include <vector>

#include "wnt_dll/dio_function.h"
#include "wnt_dll/dio_requests.h"
#include "wnt_dll/stored_values.h"

namespace zyn::dll {
namespace {

using Row = PropertyRow<DioFunction>;

constexpr std::uint32_t kAttrPlain = 0;
constexpr std::uint32_t kAttrSetting = 1;
constexpr std::uint32_t kAttrNumber = 2;
constexpr std::uint32_t kAttrPortBytes = 3;
constexpr std::uint32_t kBitsPerPort = 8;
constexpr std::size_t kChannelBytes = kArrayCapacity * kBitsPerPort;

using ChannelBytes = std::array<std::uint8_t, kChannelBytes>;

// Feature tests of the rows.
bool has_di_interrupts(const DioFunction& dio) { return dio.counts().diint_channels != 0; }
bool has_status_change(const DioFunction& dio) { return dio.counts().cos_ports != 0; }
bool has_pattern_match(const DioFunction& dio) { return dio.counts().pm_ports != 0; }
bool has_snapshots(const DioFunction& dio) { return dio.counts().snap_events != 0; }
bool has_do_ports(const DioFunction& dio) { return dio.counts().do_ports != 0; }
bool has_di_ports(const DioFunction& dio) { return dio.counts().di_ports != 0; }

std::size_t channels_of(std::uint32_t ports) { return std::size_t{ports} * kBitsPerPort; }

ResultCode read_only_bytes(PropertyCall& call, std::span<const std::uint8_t> value) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  return copy_out_elements(call, value);
}

// Channel bytes of `ports` ports: 1 for every channel.
ResultCode all_channels(PropertyCall& call, std::uint32_t ports) {
  ChannelBytes ones{};
  ones.fill(1);
  return read_only_bytes(call, std::span(ones).first(channels_of(ports)));
}

// Port bytes spread to channel bytes: bit j of port p is channel 8p + j.
ChannelBytes spread(const PortBytes& ports) {
  ChannelBytes channels{};
  for (std::size_t channel = 0; channel < channels.size(); ++channel)
    channels[channel] = static_cast<std::uint8_t>((static_cast<unsigned>(ports[channel / kBitsPerPort]) >> (channel % kBitsPerPort)) & 1u);
  return channels;
}

// The first ports × 8 channel bytes packed into port bytes.
PortBytes pack(std::span<const std::byte> channels, std::uint32_t ports) {
  PortBytes packed{};
  for (std::size_t channel = 0; channel < channels_of(ports); ++channel) {
    if (channels[channel] != std::byte{0})
      packed[channel / kBitsPerPort] = static_cast<std::uint8_t>(packed[channel / kBitsPerPort] | (1u << (channel % kBitsPerPort)));
  }
  return packed;
}

// The first `length` bytes of a stored setting, zeros after them.
PortBytes stored_port_bytes(DioFunction& dio, const StoredValue& value, std::size_t length = kArrayCapacity) {
  PortBytes bytes{};
  read_stored_value(dio.channel(), value, std::as_writable_bytes(std::span(bytes).first(length)));
  return bytes;
}

PortBytes block_port_bytes(const std::array<std::uint8_t, kArrayCapacity>& field) {
  PortBytes bytes{};
  std::copy(field.begin(), field.end(), bytes.begin());
  return bytes;
}

// Ends a board write: the notification when asked for, the write's result.
ResultCode board_written(DioFunction& dio, const PropertyCall& call, ResultCode result) {
  return notify_after_write(dio.channel(), call, result);
}

// Constant rows --------------------------------------------------------------------

ResultCode channel_number_max(DioFunction& dio, PropertyCall& call) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  return copy_out_value(call, static_cast<std::int32_t>(channels_of(dio.counts().di_ports)) - 1);
}

ResultCode fixed_bytes(DioFunction&, PropertyCall& call) {
  static constexpr std::array<std::uint8_t, 2> kValue{2, 0};
  return read_only_bytes(call, kValue);
}

ResultCode trigger_edge_choices(DioFunction&, PropertyCall& call) {
  static constexpr std::array<std::uint8_t, 2> kValue{kTrigEdgeRising, kTrigEdgeFalling};
  return read_only_bytes(call, kValue);
}

ResultCode interrupt_channel_map(DioFunction& dio, PropertyCall& call) {
  ChannelBytes map{};
  for (std::uint32_t k = 0; k < dio.counts().diint_channels; ++k) map[dio.interrupt_channel_map()[k]] = 1;
  return read_only_bytes(call, std::span(map).first(channels_of(dio.counts().di_ports)));
}

ResultCode status_change_channel_map(DioFunction& dio, PropertyCall& call) {
  return all_channels(call, dio.counts().cos_ports);
}

ResultCode pattern_match_channel_map(DioFunction& dio, PropertyCall& call) {
  return all_channels(call, dio.counts().pm_ports);
}

ResultCode snapshot_event_ids(DioFunction& dio, PropertyCall& call) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  return copy_out_elements(call, std::span<const std::int32_t>(dio.event_list()).first(dio.counts().snap_events));
}

// Settings -------------------------------------------------------------------------

// 124: one edge byte per interrupt channel, shown at the channel of that interrupt.
ResultCode trigger_edges(DioFunction& dio, PropertyCall& call) {
  const std::uint32_t interrupts = dio.counts().diint_channels;
  const std::size_t full_length = channels_of(dio.counts().di_ports);
  if (call.is_read()) {
    const PortBytes edges = call.uses_stored_copy() ? stored_port_bytes(dio, stored_value(u"DiintTrigEdge"), interrupts)
                                                    : block_port_bytes(dio.block().DiintTrigEdge);
    ChannelBytes channels{};
    for (std::uint32_t k = 0; k < interrupts; ++k) channels[dio.interrupt_channel_map()[k]] = edges[k];
    return copy_out_elements(call, std::span<const std::uint8_t>(channels).first(full_length));
  }
  if (const auto done = check_write(call, dio.has_control(), {.full_length = full_length})) return *done;
  PortBytes edges{};
  for (std::uint32_t k = 0; k < interrupts; ++k) {
    const std::uint32_t channel = dio.interrupt_channel_map()[k];
    const auto edge = channel < full_length ? std::to_integer<std::uint8_t>(call.data()[channel]) : std::uint8_t{0};
    if (edge != kTrigEdgeRising && edge != kTrigEdgeFalling) return ResultValueNotAllowed;
    edges[k] = edge;
  }
  if (call.uses_stored_copy())
    return write_stored_value(dio.channel(), stored_value(u"DiintTrigEdge"), std::as_bytes(std::span(edges).first(interrupts)));
  return board_written(dio, call, send_trigger_edges(dio.channel(), interrupts, edges));
}

// 126 and 127: channel enables of a port kind, kept as one mask byte per port.
template <std::uint32_t DioCounts::*Ports>
ResultCode channel_enables(DioFunction& dio, PropertyCall& call, const StoredValue& stored,
                           const std::array<std::uint8_t, kArrayCapacity>& current,
                           ResultCode (*send)(RequestChannel&, std::uint32_t, const PortBytes&)) {
  const std::uint32_t ports = dio.counts().*Ports;
  const std::size_t full_length = channels_of(ports);
  if (call.is_read()) {
    const PortBytes masks = call.uses_stored_copy() ? stored_port_bytes(dio, stored) : block_port_bytes(current);
    const ChannelBytes channels = spread(masks);
    return copy_out_elements(call, std::span<const std::uint8_t>(channels).first(full_length));
  }
  if (const auto done = check_write(call, dio.has_control(), {.full_length = full_length})) return *done;
  const PortBytes masks = pack(call.data(), ports);
  if (call.uses_stored_copy()) return write_stored_value(dio.channel(), stored, std::as_bytes(std::span(masks)));
  return board_written(dio, call, send(dio.channel(), ports, masks));
}

ResultCode send_pattern_enables(RequestChannel& channel, std::uint32_t count, const PortBytes& masks) {
  return send_pattern(channel, kPatternSelectMasks, count, masks);
}

ResultCode status_change_enables(DioFunction& dio, PropertyCall& call) {
  return channel_enables<&DioCounts::cos_ports>(dio, call, stored_value(u"DiCosChEnabled"), dio.block().DiCosChEnabled,
                                                &send_status_change_enables);
}

ResultCode pattern_match_enables(DioFunction& dio, PropertyCall& call) {
  return channel_enables<&DioCounts::pm_ports>(dio, call, stored_value(u"DiPmChEnabled"), dio.block().DiPmChEnabled,
                                               &send_pattern_enables);
}

// 128: the pattern value of each pattern-match port.
ResultCode pattern_values(DioFunction& dio, PropertyCall& call) {
  const std::uint32_t ports = dio.counts().pm_ports;
  if (call.is_read()) {
    const PortBytes values =
        call.uses_stored_copy() ? stored_port_bytes(dio, stored_value(u"DiPmPortsVal")) : block_port_bytes(dio.block().DiPmPortsVal);
    return copy_out_elements(call, std::span<const std::uint8_t>(values).first(ports));
  }
  if (const auto done = check_write(call, dio.has_control(), {.full_length = ports})) return *done;
  // The stored copy keeps the bytes the caller gave, up to the value's stored length.
  if (call.uses_stored_copy()) return write_stored_value(dio.channel(), stored_value(u"DiPmPortsVal"), call.data());
  PortBytes values{};
  std::ranges::transform(call.data().first(ports), values.begin(), [](std::byte b) { return std::to_integer<std::uint8_t>(b); });
  return board_written(dio, call, send_pattern(dio.channel(), kPatternSelectValues, ports, values));
}

// 129: the DO ports' state at power-up, kept as the stored copy only.
ResultCode do_initial_state(DioFunction& dio, PropertyCall& call) {
  const std::uint32_t ports = dio.counts().do_ports;
  if (call.is_read()) {
    const PortBytes state = stored_port_bytes(dio, stored_value(u"DoPortInitState"), ports);
    return copy_out_elements(call, std::span<const std::uint8_t>(state));
  }
  if (const auto done = check_write(call, dio.has_control(), {.stored_only = true, .full_length = ports})) return *done;
  return write_stored_value(dio.channel(), stored_value(u"DoPortInitState"), call.data().first(ports));
}

// 354: the DI inversion mask. Reads give the stored copy; a board write changes
// the mask in the shared block at once, for every process that reads the ports.
ResultCode inversion_mask(DioFunction& dio, PropertyCall& call) {
  const std::uint32_t ports = dio.counts().di_ports;
  if (call.is_read()) {
    const PortBytes mask = stored_port_bytes(dio, stored_value(u"DiInversePorts"));
    return copy_out_elements(call, std::span<const std::uint8_t>(mask).first(ports));
  }
  if (const auto done = check_write(call, dio.has_control(), {.full_length = ports})) return *done;
  PortBytes mask{};
  std::ranges::transform(call.data().first(ports), mask.begin(), [](std::byte b) { return std::to_integer<std::uint8_t>(b); });
  if (call.uses_stored_copy())
    return write_stored_value(dio.channel(), stored_value(u"DiInversePorts"), std::as_bytes(std::span(mask)));
  dio.set_inversion_mask(std::span(mask).first(ports));
  return board_written(dio, call, ResultOk);
}

constexpr std::array<Row, 13> kRows{{
    {26, kAttrNumber, nullptr, &channel_number_max},
    {82, kAttrPlain, nullptr, &fixed_bytes},
    {85, kAttrPlain, &has_di_interrupts, &trigger_edge_choices},
    {86, kAttrPlain, &has_di_interrupts, &interrupt_channel_map},
    {88, kAttrPlain, &has_status_change, &status_change_channel_map},
    {89, kAttrPlain, &has_pattern_match, &pattern_match_channel_map},
    {90, kAttrPlain, &has_snapshots, &snapshot_event_ids},
    {124, kAttrSetting, &has_di_interrupts, &trigger_edges},
    {126, kAttrSetting, &has_status_change, &status_change_enables},
    {127, kAttrSetting, &has_pattern_match, &pattern_match_enables},
    {128, kAttrPortBytes, &has_pattern_match, &pattern_values},
    {129, kAttrSetting, &has_do_ports, &do_initial_state},
    {354, kAttrPortBytes, &has_di_ports, &inversion_mask},
}};

}  // namespace

const std::span<const PropertyRow<DioFunction>> kDioProperties{kRows};

}  // namespace zyn::dll
