/*
 * Packs each digital-I/O settings request into its fixed input layout and sends it on the channel.
 * The caller's count is clamped to kArrayCapacity, so the driver is never told to read past the
 * data array. Each function returns the channel's result code unchanged.
 */
#include "wnt_dll/dio_requests.h"

#include <algorithm>

namespace zyn::dll {
namespace {

// The library's marker in the first word of the trigger-edge request.
constexpr std::uint32_t kTrigEdgeMarker = 1;

// Counts above kArrayCapacity are cut to it; smaller counts, including 0, pass through unchanged.
std::uint32_t bounded(std::uint32_t count) { return std::min<std::uint32_t>(count, kArrayCapacity); }

}  // namespace

ResultCode send_trigger_edges(RequestChannel& channel, std::uint32_t count, const PortBytes& edges) {
  const DiintSetTrigEdgeInput input{kTrigEdgeMarker, 0, bounded(count), edges};
  return channel.send(IOCTL_DIINT_SET_TRIG_EDGE, bytes_of(input));
}

ResultCode send_status_change_enables(RequestChannel& channel, std::uint32_t count, const PortBytes& masks) {
  const DiSetCosEnabledInput input{0, bounded(count), masks, {}};
  return channel.send(IOCTL_DI_SET_COS_ENABLED, bytes_of(input));
}

ResultCode send_pattern(RequestChannel& channel, std::uint32_t selector, std::uint32_t count, const PortBytes& bytes) {
  const DiSetPatternInput input{selector, 0, bounded(count), bytes};
  return channel.send(IOCTL_DI_SET_PATTERN, bytes_of(input));
}

}  // namespace zyn::dll
