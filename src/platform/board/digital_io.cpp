/*
 * Simulates the digital input ports and their interrupt blocks on the I/O register image.
 * set_input takes a new raw value and reports unfiltered bits at once. Each filtered bit that
 * changed stays pending until its level has held for the port's filter interval. advance reports
 * the bits whose wait has ended, and block_written applies a changed filter or pattern
 * configuration. Each of them goes through report, which writes the port register and returns the
 * interrupt status bits the change raised, for the caller to act on.
 */
#include "platform/board/digital_io.h"

#include <algorithm>
#include <array>
#include <span>

namespace zyn::board {

namespace io = board_regs::io;

DigitalIo::DigitalIo(RegisterImage& io_image) : io_(io_image) {
  for (std::size_t p = 0; p < kDiPortCount; ++p) ports_[p].matched = true;  // empty pattern mask matches
  publish_inputs();
}

std::uint8_t DigitalIo::output(std::size_t port) const { return io_.load8(io::do_port(port)); }

void DigitalIo::publish_inputs() {
  // Writes each port's reported value, not its raw one, into the image.
  for (std::size_t p = 0; p < kDiPortCount; ++p) io_.store8(io::di_port(p), ports_[p].reported);
}

std::uint32_t DigitalIo::control(std::size_t port) const {
  return io_.load32(io::int_block(port) + io::kIntControl);
}

std::uint32_t DigitalIo::configuration(std::size_t port) const {
  return io_.load32(io::int_block(port) + io::kIntConfig);
}

std::uint8_t DigitalIo::filtered_bits(std::size_t port) const {
  // A filter interval of zero turns filtering off for the whole port, whatever the enable bits
  // say.
  if (filter_interval(port) == Nanoseconds::zero()) return 0;
  return static_cast<std::uint8_t>((configuration(port) >> io::kCfgFilterEnableShift) & io::kCfgFieldMask);
}

Nanoseconds DigitalIo::filter_interval(std::size_t port) const {
  const std::uint32_t ticks = io_.load32(io::int_block(port) + io::kIntFilter) & io::kFilterIntervalMask;
  return Nanoseconds(static_cast<std::int64_t>(ticks * io::kTickNs));
}

std::uint32_t DigitalIo::set_input(std::size_t port, std::uint8_t raw, Nanoseconds now) {
  Port& state = ports_[port];
  state.raw = raw;
  const std::uint8_t filtered = filtered_bits(port);
  for (unsigned bit = 0; bit < 8; ++bit) {
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    if ((filtered & mask) == 0) continue;
    // A bit back at its reported level drops its pending change, so a glitch shorter than the
    // interval is never reported. A bit already pending keeps its first start time.
    if ((raw & mask) == (state.reported & mask)) {
      state.pending &= static_cast<std::uint8_t>(~mask);
    } else if ((state.pending & mask) == 0) {
      state.pending |= mask;
      state.pending_since[bit] = now;
    }
  }
  // Example: with filtered 0x01, reported 0x00 and raw 0x03, bit 0 keeps 0 while it waits and bit
  // 1 goes through, giving 0x02.
  const auto immediate = static_cast<std::uint8_t>((state.reported & filtered) | (raw & ~filtered));
  return report(port, immediate);
}

std::uint32_t DigitalIo::advance(Nanoseconds now) {
  struct Due {
    Nanoseconds at;
    std::size_t port;
    unsigned bit;
  };
  // Every register read comes here: the list lives on the stack, and a port
  // with no change waiting costs one test.
  std::array<Due, kDiPortCount * 8> due;
  std::size_t count = 0;
  for (std::size_t p = 0; p < kDiPortCount; ++p) {
    const Port& state = ports_[p];
    if (state.pending == 0) continue;
    const Nanoseconds interval = filter_interval(p);
    for (unsigned bit = 0; bit < 8; ++bit) {
      const Nanoseconds at = state.pending_since[bit] + interval;
      if ((state.pending & (1u << bit)) != 0 && at <= now) due[count++] = {at, p, bit};
    }
  }
  const std::span<Due> changes(due.data(), count);
  // Changes are applied in the order they became due, one bit at a time, so edges and pattern
  // matches are judged on each intermediate value. stable_sort keeps port and bit order for equal
  // times.
  std::stable_sort(changes.begin(), changes.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
  std::uint32_t status = 0;
  for (const Due& change : changes) {
    Port& state = ports_[change.port];
    const auto mask = static_cast<std::uint8_t>(1u << change.bit);
    state.pending &= static_cast<std::uint8_t>(~mask);
    status |= report(change.port, static_cast<std::uint8_t>((state.reported & ~mask) | (state.raw & mask)));
  }
  return status;
}

std::uint32_t DigitalIo::block_written(std::size_t port) {
  Port& state = ports_[port];
  const std::uint8_t filtered = filtered_bits(port);
  // Bits whose filtering was just turned off stop waiting and take their raw level now.
  const auto released = static_cast<std::uint8_t>(state.pending & ~filtered);
  state.pending &= filtered;
  const std::uint32_t cfg = configuration(port);
  const auto pattern = static_cast<std::uint8_t>((cfg >> io::kCfgPatternValueShift) & io::kCfgFieldMask);
  const auto compared = static_cast<std::uint8_t>((cfg >> io::kCfgPatternEnableShift) & io::kCfgFieldMask);
  // The match state is refreshed for the new pattern without raising a pattern interrupt, so only
  // a later input change into a match raises one.
  state.matched = ((state.reported ^ pattern) & compared) == 0;
  if (released == 0) return 0;
  return report(port, static_cast<std::uint8_t>((state.reported & ~released) | (state.raw & released)));
}

std::uint32_t DigitalIo::report(std::size_t port, std::uint8_t value) {
  Port& state = ports_[port];
  const std::uint8_t old = state.reported;
  state.reported = value;
  io_.store8(io::di_port(port), value);

  const std::uint32_t ctrl = control(port);
  const std::uint32_t cfg = configuration(port);
  const bool block_on = (ctrl & io::kCtrlBlockEnable) != 0;
  const auto pattern = static_cast<std::uint8_t>((cfg >> io::kCfgPatternValueShift) & io::kCfgFieldMask);
  const auto compared = static_cast<std::uint8_t>((cfg >> io::kCfgPatternEnableShift) & io::kCfgFieldMask);
  const auto watched = static_cast<std::uint8_t>((cfg >> io::kCfgStatusChangeEnableShift) & io::kCfgFieldMask);

  // matched is updated even when the value is unchanged or the block is off, so newly_matched
  // marks only a transition into a match.
  const bool matched = ((value ^ pattern) & compared) == 0;
  const bool newly_matched = matched && !state.matched;
  state.matched = matched;
  if (old == value || !block_on) return 0;

  std::uint32_t status = 0;
  // The DI edge interrupt watches bit 0 of the port only.
  const bool was_high = (old & 1) != 0;
  const bool is_high = (value & 1) != 0;
  const bool falling_selected = (ctrl & io::kCtrlFallingEdge) != 0;
  const bool edge = falling_selected ? (was_high && !is_high) : (!was_high && is_high);
  if ((ctrl & io::kCtrlDiInterruptEnable) != 0 && edge) status |= 1u << io::di_interrupt_bit(port);
  // A change in any watched bit raises the status-change bit.
  if ((ctrl & io::kCtrlStatusChangeEnable) != 0 && ((old ^ value) & watched) != 0)
    status |= 1u << io::status_change_bit(port);
  if ((ctrl & io::kCtrlPatternMatchEnable) != 0 && newly_matched) status |= 1u << io::pattern_match_bit(port);
  return status;
}

}  // namespace zyn::board
