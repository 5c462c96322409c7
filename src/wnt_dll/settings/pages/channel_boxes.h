#pragma once
// The eight check boxes of a port row, one per bit, and the two forms the
// digital-I/O properties give them: channel bytes (one byte per channel,
// non-zero = set) and port bytes (bit b = channel b).
#include <array>
#include <cstdint>
#include <span>

#include "platform/ui/window.h"

namespace zyn::settings {

// The ids of the check boxes of rows 0 and 1: bit b of row r is first[r] + b.
using FirstBoxIds = std::array<int, 2>;

void check_from_channel_bytes(ui::Window& window, const FirstBoxIds& first, std::span<const std::uint8_t, 128> bytes);
void channel_bytes_from_boxes(const ui::Window& window, const FirstBoxIds& first, std::span<std::uint8_t, 128> bytes);
void check_from_port_bytes(ui::Window& window, const FirstBoxIds& first, std::span<const std::uint8_t, 16> bytes);
void port_bytes_from_boxes(const ui::Window& window, const FirstBoxIds& first, std::span<std::uint8_t, 16> bytes);
void enable_boxes(ui::Window& window, const FirstBoxIds& first, bool enabled);

}  // namespace zyn::settings
