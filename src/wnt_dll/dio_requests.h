#pragma once
// The digital-I/O settings requests, each for the ports or interrupt channels
// from the first: the library always sends the whole 28-byte input, of which
// the driver reads the first `count` data bytes.
#include <array>
#include <cstdint>

#include "common/request_buffers.h"
#include "wnt_dll/request_channel.h"

namespace zyn::dll {

using PortBytes = std::array<std::uint8_t, kArrayCapacity>;

// The trigger edge (1 rising, 2 falling) of each DI interrupt channel.
ResultCode send_trigger_edges(RequestChannel& channel, std::uint32_t count, const PortBytes& edges);
// The status-change enable mask of each status-change port.
ResultCode send_status_change_enables(RequestChannel& channel, std::uint32_t count, const PortBytes& masks);
// Pattern-match enable masks (kPatternSelectMasks) or pattern values (kPatternSelectValues).
ResultCode send_pattern(RequestChannel& channel, std::uint32_t selector, std::uint32_t count, const PortBytes& bytes);

}  // namespace zyn::dll
