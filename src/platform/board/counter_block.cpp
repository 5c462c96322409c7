/*
 * Simulates one counter block whose results live in the I/O register image. The owner calls
 * advance as time passes, input_switched and pulses when the input changes between clock steps,
 * and command_written after the command register is written. A started block either acts as a
 * timer, whose output another block can take as its input, or counts down on the chosen edges of
 * its input while tracking per-window edge counts and phase lengths. Each path that changes
 * results ends in publish, so the image matches the block's fields.
 */
#include "platform/board/counter_block.h"

#include <algorithm>

#include "common/board_registers.h"

namespace zyn::board {

namespace io = board_regs::io;

namespace {

constexpr Picoseconds kEdgeWindow = io::kEdgeCountWindowTicks * kPicosecondsPerTick;
constexpr Picoseconds kIdleLimit = (Picoseconds{1} << 32) * kPicosecondsPerTick;

std::uint32_t ticks_of(Picoseconds duration) {
  // Rounds to the nearest tick and saturates at the register's 32-bit maximum: 2.4 ticks gives 2
  // and 2.5 gives 3.
  const Picoseconds ticks = (duration + kPicosecondsPerTick / 2) / kPicosecondsPerTick;
  return static_cast<std::uint32_t>(std::min<Picoseconds>(ticks, 0xFFFFFFFF));
}

}  // namespace

CounterBlock::CounterBlock(RegisterImage& io_image, std::size_t index)
    : io_(io_image), base_(io::counter_block(index)) {
  // Publishing here makes the image show a zero count and the no-period status before any command
  // arrives.
  clear_results();
  publish();
}

std::uint32_t CounterBlock::reg(std::uint32_t offset) const { return io_.load32(base_ + offset); }

InputSignal CounterBlock::timer_output() const {
  if (!running_ || !timer_) return InputSignal::steady(false);
  return InputSignal::pulse_train(started_at_, timer_high_, timer_low_);
}

InputSignal CounterBlock::visible(const InputSignal& input) const {
  // Only periodic inputs are filtered: if either phase is shorter than filter_, the block sees a
  // steady low input. A filter of 0 hides nothing.
  if (input.periodic() && filter_ > 0 && (input.high() < filter_ || input.low() < filter_))
    return InputSignal::steady(false);
  return input;
}

bool CounterBlock::gate_open() const {
  if ((mode_ & io::kModeGateEnable) == 0) return true;
  // With gating on, the gate is open when its level differs from the inverted flag: a high gate
  // when not inverted, or a low gate when inverted.
  return gate_level_ != ((mode_ & io::kModeGateInverted) != 0);
}

void CounterBlock::count_down(std::uint64_t edges) {
  if (edges <= count_) {
    count_ -= static_cast<std::uint32_t>(edges);
    return;
  }
  // Past zero the count reloads from the load value.
  const std::uint64_t cycle = std::uint64_t{load_} + 1;
  // Example: with count 2, load 5 and 4 edges, cycle is 6 and beyond is (4 - 2 - 1) % 6 = 1, so
  // the count ends at 4, following 2, 1, 0, reload to 5, then 4.
  const std::uint64_t beyond = (edges - count_ - 1) % cycle;
  count_ = static_cast<std::uint32_t>(load_ - beyond);
}

void CounterBlock::advance(Picoseconds now, const InputSignal& input) {
  // Timers and stopped blocks only move updated_to_ on. A time not after updated_to_ is ignored,
  // so no span is counted twice.
  if (!running_ || timer_ || now <= updated_to_) {
    updated_to_ = std::max(updated_to_, now);
    return;
  }
  const InputSignal signal = visible(input);
  const bool falling = (io_config_ & io::kIoClockInverted) != 0;
  if (gate_open())
    count_down(falling ? signal.falling_edges(updated_to_, now) : signal.rising_edges(updated_to_, now));
  // count_edges and measure read updated_to_ as the start of the span, so updated_to_ is moved
  // only after both have run.
  count_edges(updated_to_, now, signal);
  measure(now, signal);
  updated_to_ = now;
  publish();
}

// The edge count register holds the edges of the last complete 1/64 s window
// since the start; the open window collects its edges as time passes.
void CounterBlock::count_edges(Picoseconds from, Picoseconds to, const InputSignal& signal) {
  const std::uint64_t window_now = (to - started_at_) / kEdgeWindow;
  const auto window_start = [this](std::uint64_t k) { return started_at_ + k * kEdgeWindow; };
  // While still inside the open window, its edges just accumulate.
  if (window_now == open_window_) {
    open_window_edges_ += signal.edges(from, to);
    return;
  }
  const std::uint64_t last_complete = window_now - 1;
  // If the window that just closed was the open one, its total is what it collected plus the edges
  // up to its end. If whole windows passed since then, the last complete one is counted straight
  // from the signal.
  const std::uint64_t edges = last_complete == open_window_
                                  ? open_window_edges_ + signal.edges(from, window_start(open_window_ + 1))
                                  : signal.edges(window_start(last_complete), window_start(window_now));
  edge_count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(edges, 0xFFFFFFFF));
  open_window_ = window_now;
  // The new open window starts with the edges from its own start up to `to`.
  open_window_edges_ = signal.edges(window_start(window_now), to);
}

void CounterBlock::measure(Picoseconds now, const InputSignal& signal) {
  if (signal.periodic()) {
    // A phase counts as measured once a whole phase of that kind, starting at or after
    // measure_from_, has ended by now.
    if (signal.first_rising_from(measure_from_) + signal.high() <= now) {
      have_high_ = true;
      high_ticks_ = ticks_of(signal.high());
    }
    if (signal.first_falling_from(measure_from_) + signal.low() <= now) {
      have_low_ = true;
      low_ticks_ = ticks_of(signal.low());
    }
    last_edge_ = std::max(last_edge_, signal.last_edge_until(now));
  }
  // Status is rebuilt on every call from have_high_, have_low_ and the time since the last edge.
  status_ = 0;
  if (!have_high_ || !have_low_) status_ |= io::kMeasureNoPeriod;
  if (now - last_edge_ >= kIdleLimit) status_ |= io::kMeasureInputIdle;
}

void CounterBlock::edge_event(Picoseconds now, bool rising) {
  // Only edges of the configured direction move the count, but every edge goes into the edge-count
  // window.
  const bool counted_edge = rising != ((io_config_ & io::kIoClockInverted) != 0);
  if (counted_edge && gate_open()) count_down(1);
  ++open_window_edges_;
  last_edge_ = now;
}

void CounterBlock::input_switched(Picoseconds now, const InputSignal& before, const InputSignal& after) {
  if (!running_ || timer_) return;
  const bool was_high = visible(before).level_at(now);
  const bool is_high = visible(after).level_at(now);
  if (was_high != is_high) edge_event(now, is_high);
  // Measurement restarts from the switch, so phases of the earlier signal are not credited to the
  // new one; phases already measured stay.
  measure_from_ = now;
  measure(now, visible(after));
  publish();
}

void CounterBlock::pulses(Picoseconds now, std::uint64_t count) {
  if (!running_ || timer_ || count == 0) return;
  // Every pulse has one edge of each direction, so each counts once whichever
  // edge the block counts.
  if (gate_open()) count_down(count);
  open_window_edges_ += 2 * count;
  last_edge_ = now;
  // Measured as a steady input, which only refreshes the status, with the idle time now reset
  // through last_edge_.
  measure(now, InputSignal::steady(false));
  publish();
}

void CounterBlock::clear_results() {
  count_ = 0;
  edge_count_ = 0;
  open_window_edges_ = 0;
  have_high_ = have_low_ = false;
  high_ticks_ = low_ticks_ = 0;
  status_ = io::kMeasureNoPeriod;
}

void CounterBlock::command_written(Picoseconds now) {
  const std::uint32_t command = reg(io::kCntCommand);
  // A start resets every result as well, setting the count to the load value, so when the start
  // bit is set the clear bit changes nothing visible.
  if ((command & io::kCmdClear) != 0) clear_results();
  if ((command & io::kCmdStart) != 0) {
    start(now, command);
  } else {
    running_ = false;
  }
  publish();
}

void CounterBlock::start(Picoseconds now, std::uint32_t command) {
  // Mode, I/O configuration, load and half-periods are read only here, so later writes to them
  // take effect at the next start.
  mode_ = reg(io::kCntMode);
  io_config_ = reg(io::kCntIoConfig);
  load_ = reg(io::kCntLoad);
  const std::uint32_t filter_ticks =
      (command & io::kCmdClockFilterEnable) != 0 ? (command >> io::kCmdClockFilterShift) & io::kCmdClockFilterMask : 0;
  filter_ = filter_ticks * kPicosecondsPerTick;
  timer_ = io_config_ == io::kIoTimerOutput;
  // The load register doubles as the timer's high half-period.
  timer_high_ = Picoseconds{reg(io::kCntLoad)} * kPicosecondsPerTick;
  timer_low_ = Picoseconds{reg(io::kCntLowHalfPeriod)} * kPicosecondsPerTick;
  running_ = true;
  started_at_ = updated_to_ = measure_from_ = last_edge_ = now;
  count_ = load_;
  open_window_ = 0;
  open_window_edges_ = 0;
  edge_count_ = 0;
  have_high_ = have_low_ = false;
  high_ticks_ = low_ticks_ = 0;
  status_ = io::kMeasureNoPeriod;
}

void CounterBlock::publish() {
  io_.store32(base_ + io::kCntCount, count_);
  io_.store32(base_ + io::kCntMeasureStatus, status_);
  io_.store32(base_ + io::kCntEdgeCount, edge_count_);
  io_.store32(base_ + io::kCntHighTime, high_ticks_);
  io_.store32(base_ + io::kCntLowTime, low_ticks_);
}

}  // namespace zyn::board
