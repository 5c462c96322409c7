/*
 * Copies the eight check boxes of each port row to and from the two byte forms, and enables or
 * disables them, for every row in the first-id array. In channel form bit b of row r is byte 8r+b
 * and is set when non-zero. In port form row r is byte r, whose bit b mirrors box first[r]+b.
 */
#include "wnt_dll/settings/pages/channel_boxes.h"

namespace zyn::settings {

namespace {

constexpr int kBits = 8;

// The channel byte of bit b of row r.
std::size_t channel(std::size_t row, int bit) { return kBits * row + static_cast<std::size_t>(bit); }

}  // namespace

// With two rows only channel bytes 0 to 15 are read; for example, bit 3 of row 1 reads bytes[11].
void check_from_channel_bytes(ui::Window& window, const FirstBoxIds& first, std::span<const std::uint8_t, 128> bytes) {
  for (std::size_t r = 0; r < first.size(); ++r) {
    for (int b = 0; b < kBits; ++b) window.check(first[r] + b, bytes[channel(r, b)] != 0);
  }
}

void channel_bytes_from_boxes(const ui::Window& window, const FirstBoxIds& first, std::span<std::uint8_t, 128> bytes) {
  for (std::size_t r = 0; r < first.size(); ++r) {
    for (int b = 0; b < kBits; ++b) bytes[channel(r, b)] = window.checked(first[r] + b) ? 1 : 0;
  }
}

void check_from_port_bytes(ui::Window& window, const FirstBoxIds& first, std::span<const std::uint8_t, 16> bytes) {
  for (std::size_t r = 0; r < first.size(); ++r) {
    for (int b = 0; b < kBits; ++b) window.check(first[r] + b, ((bytes[r] >> b) & 1) != 0);
  }
}

// For example, checking boxes 0 and 2 of row 1 gives bytes[1] = 0b101 = 5.
void port_bytes_from_boxes(const ui::Window& window, const FirstBoxIds& first, std::span<std::uint8_t, 16> bytes) {
  for (std::size_t r = 0; r < first.size(); ++r) {
    std::uint8_t port = 0;
    for (int b = 0; b < kBits; ++b) {
      if (window.checked(first[r] + b)) port = static_cast<std::uint8_t>(port | (1u << b));
    }
    bytes[r] = port;
  }
}

void enable_boxes(ui::Window& window, const FirstBoxIds& first, bool enabled) {
  for (int id : first) {
    for (int b = 0; b < kBits; ++b) window.enable(id + b, enabled);
  }
}

}  // namespace zyn::settings
