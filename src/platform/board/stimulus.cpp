// The world around the board: input levels, pulse trains, wiring, and the
// faults injected into it.
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/board/board.h"
#include "platform/board/board_state.h"
#include "platform/board/firmware_image.h"

namespace zyn::board {

namespace {

// Builds the message from the label, the rejected index and the count, so an index of 9 against a
// count of 8 with label "DI bit" reads "DI bit 9 does not exist (the board has 8)".
void check_index(std::size_t index, std::size_t count, const char* what) {
  if (index >= count)
    throw std::invalid_argument(std::string(what) + " " + std::to_string(index) + " does not exist (the board has " +
                                std::to_string(count) + ")");
}

}  // namespace

// Each stimulus follows the same order. It takes the state lock, catches the state up to the
// clock's current time so the time already passed is simulated under the old inputs, and applies
// the change. It then calls report_line only after the lock is released, because reporting the
// interrupt line may run the driver's service routine on this thread, and that routine accesses
// the board.
void Board::set_di(std::size_t port, std::uint8_t value) {
  check_index(port, kDiPortCount, "DI port");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    state_->latch(state_->digital.set_input(port, value, state_->now));
  }
  report_line();
}

// Starts from the raw input byte, not from input(), and changes only one bit. For example, raw
// 0b0101 with bit 1 set high gives 0b0111, and bit 0 set low gives 0b0100.
void Board::set_di_bit(std::size_t port, unsigned bit, bool level) {
  check_index(port, kDiPortCount, "DI port");
  check_index(bit, 8, "DI bit");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    const std::uint8_t raw = state_->digital.raw_input(port);
    // ~mask is computed as an int, so the cast back to a byte drops its upper bits.
    const auto value = static_cast<std::uint8_t>(level ? raw | mask : raw & ~mask);
    state_->latch(state_->digital.set_input(port, value, state_->now));
  }
  report_line();
}

// Toggles the bit 2 * count times at the same instant, so each pulse is a pair of edges and the
// bit ends at its starting level. Each edge goes through set_input and latch on its own rather
// than only the final value. A count of 0 changes nothing but still catches up and reports.
void Board::pulse_di(std::size_t port, unsigned bit, std::size_t count) {
  check_index(port, kDiPortCount, "DI port");
  check_index(bit, 8, "DI bit");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    for (std::size_t edge = 0; edge < 2 * count; ++edge) {
      const auto value = static_cast<std::uint8_t>(state_->digital.raw_input(port) ^ mask);
      state_->latch(state_->digital.set_input(port, value, state_->now));
    }
  }
  report_line();
}

std::uint8_t Board::di(std::size_t port) const {
  check_index(port, kDiPortCount, "DI port");
  const std::scoped_lock lock(state_->mutex);
  state_->catch_up(clock_.now());
  return state_->digital.input(port);
}

// Reads the output under the lock without advancing simulated time first, unlike di().
std::uint8_t Board::do_output(std::size_t port) const {
  check_index(port, kDoPortCount, "DO port");
  const std::scoped_lock lock(state_->mutex);
  return state_->digital.output(port);
}

// Converts the frequency to a period in picoseconds and splits it by the duty cycle. For example,
// 1 kHz at duty 0.25 gives a period of 1e9 ps, high 2.5e8 ps and low 7.5e8 ps.
void Board::feed_pulse_train(std::size_t counter, double hz, double duty) {
  check_index(counter, kCounterCount, "counter");
  if (!std::isfinite(hz) || hz <= 0.0) throw std::invalid_argument("a pulse train needs a positive frequency");
  if (!std::isfinite(duty) || duty <= 0.0 || duty >= 1.0)
    throw std::invalid_argument("a pulse train's duty cycle lies strictly between 0 and 1");
  const double period = std::round(1e12 / hz);
  const double high = std::round(period * duty);
  // Rejects periods above 1e18 ps, which is below 1e-6 Hz, so the double stays in range for the
  // cast. It also rejects any phase that rounds to under 1 ps; at 1e12 Hz the 1 ps period cannot
  // split into two nonzero phases.
  if (period > 1e18 || high < 1.0 || period - high < 1.0)
    throw std::invalid_argument("pulse train phases must last between 1 ps and 1e6 s");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    const auto high_ps = static_cast<Picoseconds>(high);
    const auto low_ps = static_cast<Picoseconds>(period) - high_ps;
    // The train starts at the current time, and passing std::nullopt as the second member means no
    // counter's timer output drives this input.
    state_->switch_input(counter, {InputSignal::pulse_train(state_->now_ps(), high_ps, low_ps), std::nullopt});
  }
  report_line();
}

// Freezes the input at the level it has right now as a steady signal, so switching away from a
// running train adds no edge of its own. The count is then handed to the counter at the current
// time.
void Board::feed_pulses(std::size_t counter, std::uint64_t count) {
  check_index(counter, kCounterCount, "counter");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    const bool level = state_->input_of(counter).level_at(state_->now_ps());
    state_->switch_input(counter, {InputSignal::steady(level), std::nullopt});
    state_->counters[counter].pulses(state_->now_ps(), count);
  }
  report_line();
}

void Board::set_counter_input(std::size_t counter, bool level) {
  check_index(counter, kCounterCount, "counter");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    state_->switch_input(counter, {InputSignal::steady(level), std::nullopt});
  }
  report_line();
}

void Board::set_counter_gate(std::size_t counter, bool level) {
  check_index(counter, kCounterCount, "counter");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    state_->counters[counter].set_gate(level);
  }
  report_line();
}

// The second member names the counter whose timer output now drives this input, alongside a steady
// low level.
void Board::wire_timer_output(std::size_t from, std::size_t to) {
  check_index(from, kCounterCount, "counter");
  check_index(to, kCounterCount, "counter");
  if (from == to) throw std::invalid_argument("a counter's timer output cannot drive its own input");
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    state_->switch_input(to, {InputSignal::steady(false), from});
  }
  report_line();
}

bool Board::timer_output(std::size_t counter) const {
  check_index(counter, kCounterCount, "counter");
  const std::scoped_lock lock(state_->mutex);
  state_->catch_up(clock_.now());
  return state_->counters[counter].timer_output().level_at(state_->now_ps());
}

// Validation happens under the lock after catching up. A throw leaves through the scoped_lock
// without calling report_line and without changing any fault.
void Board::inject(const Fault& fault) {
  {
    const std::scoped_lock lock(state_->mutex);
    state_->catch_up(clock_.now());
    FaultSet& faults = state_->faults;
    switch (fault.kind) {
      case FaultKind::FlashNeverReady:
        faults.flash_never_ready = true;
        break;
      case FaultKind::FlashFailWrites:
        faults.flash_failing_writes = fault.count;
        break;
      case FaultKind::WindowMissing:
        check_index(fault.window, board_regs::kWindowCount, "window");
        faults.window_missing[fault.window] = true;
        break;
      case FaultKind::WrongSignature:
        if (fault.value > 0xFF) throw std::invalid_argument("the signature register holds one byte");
        faults.signature = static_cast<std::uint8_t>(fault.value);
        break;
      case FaultKind::WrongKind:
        check_index(fault.window, board_regs::kWindowCount, "window");
        if (fault.value > 0xFF) throw std::invalid_argument("the kind register holds one byte");
        faults.kind[fault.window] = static_cast<std::uint8_t>(fault.value);
        break;
      case FaultKind::InterruptStorm:
        if (fault.value == 0) throw std::invalid_argument("an interrupt storm needs status bits");
        // fault.value carries the status bits and fault.count is handed on with them; zero bits
        // are refused above.
        state_->interrupts.start_storm(fault.value, fault.count);
        break;
      case FaultKind::SpuriousInterrupt:
        state_->interrupts.raise_spurious();
        break;
    }
  }
  report_line();
}

// Unlike inject, this catches up only after the fault is cleared, so the time since the last
// catch-up is simulated without the fault. WindowMissing and WrongKind clear every window at once.
void Board::clear_fault(FaultKind kind) {
  {
    const std::scoped_lock lock(state_->mutex);
    FaultSet& faults = state_->faults;
    switch (kind) {
      case FaultKind::FlashNeverReady: faults.flash_never_ready = false; break;
      case FaultKind::FlashFailWrites: faults.flash_failing_writes = 0; break;
      case FaultKind::WindowMissing: faults.window_missing.fill(false); break;
      case FaultKind::WrongSignature: faults.signature.reset(); break;
      case FaultKind::WrongKind: faults.kind.fill(std::nullopt); break;
      case FaultKind::InterruptStorm: state_->interrupts.stop_storm(); break;
      case FaultKind::SpuriousInterrupt: state_->interrupts.drop_spurious(); break;
    }
    state_->catch_up(clock_.now());
  }
  report_line();
}

// Each kind takes the lock and reports the line separately.
void Board::clear_faults() {
  for (FaultKind kind : {FaultKind::FlashNeverReady, FaultKind::FlashFailWrites, FaultKind::WindowMissing,
                         FaultKind::WrongSignature, FaultKind::WrongKind, FaultKind::InterruptStorm,
                         FaultKind::SpuriousInterrupt})
    clear_fault(kind);
}

std::vector<std::uint8_t> Board::flash_contents(std::uint32_t address, std::uint32_t length) const {
  // Adds in 64 bits so the check cannot wrap. In 32 bits, address 0xFFFFFFF0 plus length 0x20
  // would wrap to 0x10 and pass.
  if (std::uint64_t{address} + length > board_regs::flash::kFlashSize)
    throw std::invalid_argument("the range leaves the flash");
  // The buffer is allocated before the lock is taken. The read does not catch up simulated time.
  std::vector<std::uint8_t> bytes(length);
  const std::scoped_lock lock(state_->mutex);
  state_->flash.read(address, bytes);
  return bytes;
}

// Catches up, persists the flash, then boots again under one lock, and returns the
// firmware_rejected text that boot leaves behind.
std::string Board::cold_reset() {
  const std::scoped_lock lock(state_->mutex);
  state_->catch_up(clock_.now());
  // What the flash holds outlives the restart's power cycle.
  state_->flash.sync();
  state_->boot();
  return state_->firmware_rejected;
}

std::string Board::firmware_rejected() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->firmware_rejected;
}

}  // namespace zyn::board
