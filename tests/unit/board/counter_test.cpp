/*
 * Tests the counter blocks at io::counter_block(n) in the I/O window. It covers event counting
 * down from the load value, gating, edge polarity, reload after zero, the clock filter, frequency
 * measurement, staleness, the mapped image, reset, and a timer output wired to another counter.
 * The helpers program a block as mode, I/O config, load and finally command. frequency() turns the
 * measurement registers into hertz the way the library does.
 */
#include <sys/mman.h>

#include <cmath>
#include <string>

#include "board_fixture.h"

namespace zyn::board::test {
namespace {

// Loaded as the start value, so events() is simply kFull minus the count.
constexpr std::uint32_t kFull = 0xFFFFFFFF;

class CounterTest : public BoardTest {
 protected:
  std::uint32_t reg(std::size_t n, std::uint32_t offset) { return read32(regs::kIoWindow, io::counter_block(n) + offset); }
  void set_reg(std::size_t n, std::uint32_t offset, std::uint32_t value) {
    write32(regs::kIoWindow, io::counter_block(n) + offset, value);
  }

  // The driver's programming of event counting, frequency measurement and pulse-width input.
  void start_input(std::size_t n, std::uint32_t mode = io::kModeBase, std::uint32_t config = 0,
                   std::uint32_t command = io::kCmdStart) {
    set_reg(n, io::kCntMode, mode);
    set_reg(n, io::kCntIoConfig, config);
    set_reg(n, io::kCntLoad, kFull);
    set_reg(n, io::kCntCommand, command);
  }
  void start_timer(std::size_t n, std::uint32_t high, std::uint32_t low) {
    set_reg(n, io::kCntMode, io::kModeTimerBase | io::kModeTimerOutputType);
    set_reg(n, io::kCntIoConfig, io::kIoTimerOutput);
    set_reg(n, io::kCntLoad, high);
    set_reg(n, io::kCntLowHalfPeriod, low);
    set_reg(n, io::kCntCommand, io::kCmdStart);
  }
  // Stops the counter, then clears it, reading the command register back after each write.
  // Afterwards the command register reads kCmdClear.
  void reset(std::size_t n) {
    set_reg(n, io::kCntCommand, 0);
    reg(n, io::kCntCommand);
    set_reg(n, io::kCntCommand, io::kCmdClear);
    reg(n, io::kCntCommand);
  }
  // A counter that was never started reads 0, so events() then gives kFull.
  std::uint32_t events(std::size_t n) { return kFull - reg(n, io::kCntCount); }

  // What the library makes of the measurement registers.
  double frequency(std::size_t n) {
    // Any invalid bit, such as no whole period yet or an idle input, gives 0 Hz.
    if ((reg(n, io::kCntMeasureStatus) & io::kMeasureInvalid) != 0) return 0.0;
    const std::uint32_t high = reg(n, io::kCntHighTime);
    const std::uint32_t low = reg(n, io::kCntLowTime);
    // A tick is 25 ns. At 1 kHz and 50 % duty, 20000 + 20000 ticks give 1 / 1 ms = 1000 Hz.
    // Shorter periods use edges per 1/64 s, which counts both edges of each period, so 64 / 2 =
    // 32. For example, 3125 edges times 32 is 100000 Hz.
    if (high + low >= io::kPeriodThresholdTicks) return 1.0 / (low * 2.5e-8 + high * 2.5e-8);
    return reg(n, io::kCntEdgeCount) * 32.0;
  }
};

TEST_F(CounterTest, EventCountingCountsDownFromTheLoadValue) {
  start_input(0);
  EXPECT_EQ(reg(0, io::kCntCount), kFull);
  board->feed_pulses(0, 5);
  EXPECT_EQ(events(0), 5u);
  EXPECT_EQ(events(1), kFull) << "counter 1 was never started and reads 0";
  // 9.5 ms of a 1 kHz train is the rising edge at 0 plus those at 1 to 9 ms, which on top of the 5
  // pulses gives 15.
  board->feed_pulse_train(0, 1000.0, 0.5);  // rising edge now, then every millisecond
  clock.advance(9500us);
  EXPECT_EQ(events(0), 5u + 1 + 9);
}

TEST_F(CounterTest, GateHoldsTheCountWhileClosed) {
  struct Case {
    std::string name;
    std::uint32_t mode;
    bool gate_level;
    bool counts;
  };
  const std::vector<Case> cases{
      {"gate disabled, gate low", io::kModeBase, false, true},
      {"gate enabled, gate high", io::kModeBase | io::kModeGateEnable, true, true},
      {"gate enabled, gate low", io::kModeBase | io::kModeGateEnable, false, false},
      {"inverted gate, gate low", io::kModeBase | io::kModeGateEnable | io::kModeGateInverted, false, true},
      {"inverted gate, gate high", io::kModeBase | io::kModeGateEnable | io::kModeGateInverted, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_board();
    board->set_counter_gate(0, c.gate_level);
    start_input(0, c.mode);
    board->feed_pulses(0, 7);
    board->feed_pulse_train(0, 10000.0, 0.5);
    clock.advance(1ms);
    // 1 ms of a 10 kHz train is the rising edge at the start plus ten more, at 0.1 to 1.0 ms.
    EXPECT_EQ(events(0), c.counts ? 7u + 1 + 10 : 0u);
    // Opening or closing the gate changes what follows, not what was counted.
    board->set_counter_gate(0, !c.gate_level);
    const std::uint32_t before = events(0);
    clock.advance(1ms);
    const bool gate_used = (c.mode & io::kModeGateEnable) != 0;
    // The next 1 ms brings ten more rising edges. A counter that ignores its gate counts all of
    // them, and an enabled gate that was open is now closed and counts none. An enabled gate that
    // was closed is now open and counts them all.
    EXPECT_EQ(events(0), before + (gate_used && c.counts ? 0u : 10u));
  }
}

TEST_F(CounterTest, ClockPolarityPicksTheCountedEdge) {
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "falling edges" : "rising edges");
    make_board();
    // With the inverted clock, only the falling edge counts, so raising the input adds nothing and
    // lowering it adds one. The plain clock counts the rise instead.
    start_input(0, io::kModeBase, inverted ? io::kIoClockInverted : 0);
    board->set_counter_input(0, true);
    EXPECT_EQ(events(0), inverted ? 0u : 1u);
    board->set_counter_input(0, false);
    EXPECT_EQ(events(0), 1u);
    // A 2 kHz train with a 25 % duty: over the next 9.875 ms the starting
    // rising edge and 19 more, or 20 falling edges, the last one just now.
    board->feed_pulse_train(0, 2000.0, 0.25);
    clock.advance(9875us);
    EXPECT_EQ(events(0), 21u);
    // After 9.999 ms the next rising edge is at 10 ms and the next falling edge at 10.125 ms, so
    // the count stays at 21.
    clock.advance(124us);
    EXPECT_EQ(events(0), 21u);
  }
}

TEST_F(CounterTest, CountReloadsAfterZero) {
  set_reg(0, io::kCntMode, io::kModeBase);
  set_reg(0, io::kCntIoConfig, 0);
  set_reg(0, io::kCntLoad, 9);
  set_reg(0, io::kCntCommand, io::kCmdStart);
  board->feed_pulses(0, 9);
  EXPECT_EQ(reg(0, io::kCntCount), 0u);
  board->feed_pulses(0, 1);
  EXPECT_EQ(reg(0, io::kCntCount), 9u);
  // With a load of 9 the count repeats every 10 pulses: 9 pulses reach 0 and the tenth reloads 9.
  // So 25 pulses go 9 to 0 to 9 to 0 to 9 and then down 5 to 4.
  board->feed_pulses(0, 25);
  EXPECT_EQ(reg(0, io::kCntCount), 4u);
}

TEST_F(CounterTest, ClockFilterHidesShortPhases) {
  // Filter of 100 ticks (2.5 us): a 1 MHz input (0.5 us phases) disappears, 10 kHz passes.
  const std::uint32_t command = io::kCmdStart | io::kCmdClockFilterEnable | 100u << io::kCmdClockFilterShift;
  start_input(0, io::kModeBase, 0, command);
  board->feed_pulse_train(0, 1e6, 0.5);
  clock.advance(1ms);
  // The filtered 1 MHz train counts nothing and leaves no whole period to measure. The 10 kHz
  // train then counts its start edge and ten more in 1 ms.
  EXPECT_EQ(events(0), 0u);
  EXPECT_NE(reg(0, io::kCntMeasureStatus) & io::kMeasureNoPeriod, 0u);
  board->feed_pulse_train(0, 1e4, 0.5);
  clock.advance(1ms);
  EXPECT_EQ(events(0), 1u + 10u);
}

TEST_F(CounterTest, FrequencyMeasurementFollowsTheTickRule) {
  struct Case {
    double hz;
    double duty;
    std::uint32_t high;  // expected ticks
    std::uint32_t low;
    std::uint32_t edges;  // expected edges in 1/64 s
  };
  // Ticks are phase lengths at 25 ns each; 0.5 ms is 20000 ticks. Edges are 2 × hz / 64, so for
  // 40e6 / 1143 Hz that is 40e6 / 36576, about 1093.6, and the ±1 tolerance allows 1094.
  const std::vector<Case> cases{
      {1000.0, 0.5, 20000, 20000, 31},     // 31.25 edges per window: 31 or 32
      {1000.0, 0.2, 8000, 32000, 31},
      {100000.0, 0.5, 200, 200, 3125},     // below 1143 ticks: the edge count decides
      {100000.0, 0.3, 120, 280, 3125},
      // Either side of the 1143-tick rule: 1143 ticks is measured by its period,
      // 1142 ticks by the edge count.
      {40e6 / 1143, 500.0 / 1143, 500, 643, 1094},
      {40e6 / 1142, 500.0 / 1142, 500, 642, 1095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz, duty " + std::to_string(c.duty));
    make_board();
    start_input(1);
    // Before any input, kMeasureNoPeriod is the only invalid bit set.
    EXPECT_EQ(reg(1, io::kCntMeasureStatus) & io::kMeasureInvalid, io::kMeasureNoPeriod);
    EXPECT_EQ(frequency(1), 0.0);
    board->feed_pulse_train(1, c.hz, c.duty);
    clock.advance(100ms);
    EXPECT_EQ(reg(1, io::kCntMeasureStatus) & io::kMeasureInvalid, 0u);
    EXPECT_EQ(reg(1, io::kCntHighTime), c.high);
    EXPECT_EQ(reg(1, io::kCntLowTime), c.low);
    EXPECT_NEAR(reg(1, io::kCntEdgeCount), c.edges, 1.0);
    // Periods of 1143 ticks or more give the exact frequency; shorter ones the
    // edge count, exact to one edge (32 Hz).
    EXPECT_NEAR(frequency(1), c.hz, c.high + c.low >= io::kPeriodThresholdTicks ? 1e-6 : 32.0);
  }
}

TEST_F(CounterTest, MeasurementNeedsAWholePeriodAndGoesStaleWhenTheInputStops) {
  start_input(0);
  board->feed_pulse_train(0, 1000.0, 0.5);
  clock.advance(999us);
  // At 999 us the low phase that began at 500 us has not ended. The first whole period completes
  // at 1 ms.
  EXPECT_NE(reg(0, io::kCntMeasureStatus) & io::kMeasureNoPeriod, 0u) << "high phase seen, low phase not yet";
  clock.advance(1us);
  EXPECT_EQ(reg(0, io::kCntMeasureStatus) & io::kMeasureInvalid, 0u);
  board->set_counter_input(0, false);
  // The input stops at about 1 ms. 107 s of silence is short of 2^32 ticks, but 108 s is past it
  // and sets the idle bit.
  clock.advance(std::chrono::seconds(107));
  EXPECT_EQ(reg(0, io::kCntMeasureStatus) & io::kMeasureInputIdle, 0u);
  clock.advance(std::chrono::seconds(1));  // 2^32 ticks is 107.37 s
  EXPECT_NE(reg(0, io::kCntMeasureStatus) & io::kMeasureInputIdle, 0u);
  EXPECT_EQ(frequency(0), 0.0);
  // A new input measures again.
  board->feed_pulse_train(0, 500.0, 0.5);
  // 4 ms holds whole 2 ms periods of 40000 + 40000 ticks. That is far above the threshold, so the
  // frequency is exact.
  clock.advance(4ms);
  EXPECT_EQ(reg(0, io::kCntMeasureStatus) & io::kMeasureInvalid, 0u);
  EXPECT_NEAR(frequency(0), 500.0, 1e-6);
}

TEST_F(CounterTest, MeasurementsAreCurrentInTheMappedWindow) {
  const kf::WindowMemory window = board->window(regs::kIoWindow);
  // The read-only shared mapping sees the board's image. The volatile reads in word() fetch from
  // memory each time.
  void* mapping = mmap(nullptr, window.memfd_length, PROT_READ, MAP_SHARED, window.memfd, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  const auto word = [mapping](std::uint32_t offset) {
    return *reinterpret_cast<const volatile std::uint32_t*>(static_cast<const std::uint8_t*>(mapping) + offset);
  };
  const std::uint32_t base = io::counter_block(0);
  start_input(0);
  board->feed_pulse_train(0, 100000.0, 0.5);
  clock.advance(50ms);  // no register access in between: the clock alone brings the image up to date
  EXPECT_EQ(word(base + io::kCntMeasureStatus) & io::kMeasureInvalid, 0u);
  // A 5 us phase at 100 kHz is 200 ticks.
  EXPECT_EQ(word(base + io::kCntHighTime), 200u);
  EXPECT_EQ(word(base + io::kCntLowTime), 200u);
  EXPECT_EQ(word(base + io::kCntEdgeCount), 3125u);
  // 50 ms of 100 kHz is the start edge plus 5000 more rising edges.
  EXPECT_EQ(kFull - word(base + io::kCntCount), 1u + 5000u);
  munmap(mapping, window.memfd_length);
}

TEST_F(CounterTest, ResetClearsResultsAndStops) {
  start_input(0);
  board->feed_pulse_train(0, 1000.0, 0.5);
  clock.advance(20ms);
  ASSERT_EQ(reg(0, io::kCntMeasureStatus) & io::kMeasureInvalid, 0u);
  reset(0);
  // The command register reads back kCmdClear. Count, edge count and phase times are zero, and the
  // status holds only kMeasureNoPeriod.
  EXPECT_EQ(reg(0, io::kCntCommand), io::kCmdClear);
  EXPECT_EQ(reg(0, io::kCntCount), 0u);
  EXPECT_EQ(reg(0, io::kCntMeasureStatus), io::kMeasureNoPeriod);
  EXPECT_EQ(reg(0, io::kCntEdgeCount), 0u);
  EXPECT_EQ(reg(0, io::kCntHighTime), 0u);
  EXPECT_EQ(reg(0, io::kCntLowTime), 0u);
  // The 1 kHz train keeps running through this 20 ms.
  clock.advance(20ms);
  EXPECT_EQ(reg(0, io::kCntCount), 0u) << "a reset counter does not count";
}

TEST_F(CounterTest, TimerOutputIsObservableAndDrivesAWiredCounter) {
  board->wire_timer_output(0, 1);
  start_input(1);
  EXPECT_FALSE(board->timer_output(0));
  // The output rises as soon as the timer starts, falls after 30000 ticks and rises again 10000
  // ticks later.
  start_timer(0, 30000, 10000);  // 0.75 ms high, 0.25 ms low: 1 kHz
  EXPECT_TRUE(board->timer_output(0));
  clock.advance(750us);
  EXPECT_FALSE(board->timer_output(0));
  clock.advance(250us);
  EXPECT_TRUE(board->timer_output(0));
  clock.advance(99ms);
  EXPECT_EQ(reg(1, io::kCntHighTime), 30000u);
  EXPECT_EQ(reg(1, io::kCntLowTime), 10000u);
  EXPECT_NEAR(frequency(1), 1000.0, 1e-6);
  // 100 ms have passed in all (750 us + 250 us + 99 ms), so rising edges came at 1 to 100 ms.
  EXPECT_EQ(events(1), 1u + 100u) << "the start's rising edge and one per period";
  // Resetting the timer stops the wired input.
  reset(0);
  EXPECT_FALSE(board->timer_output(0));
  const std::uint32_t counted = events(1);
  clock.advance(10ms);
  EXPECT_EQ(events(1), counted);
}

TEST_F(CounterTest, FastTimerIsMeasuredByItsEdgeCount) {
  board->wire_timer_output(1, 0);
  start_input(0);
  // A 200-tick period is 5 us, below the 1143-tick threshold. 200 kHz gives 2 × 200000 / 64 = 6250
  // edges per window, and 6250 × 32 is exactly 200000.
  start_timer(1, 100, 100);  // 200 ticks: 200 kHz
  clock.advance(100ms);
  EXPECT_EQ(reg(0, io::kCntEdgeCount), 6250u);
  EXPECT_DOUBLE_EQ(frequency(0), 200000.0);
}

TEST_F(CounterTest, BadCounterStimulusIsRefused) {
  // Refused are counter 2, a zero frequency, a duty of 1.0, a 1e13 Hz train, and wiring timer 1 to
  // counter 1.
  EXPECT_THROW(board->feed_pulses(2, 1), std::invalid_argument);
  EXPECT_THROW(board->feed_pulse_train(0, 0.0, 0.5), std::invalid_argument);
  EXPECT_THROW(board->feed_pulse_train(0, 1000.0, 1.0), std::invalid_argument);
  EXPECT_THROW(board->feed_pulse_train(0, 1e13, 0.5), std::invalid_argument);
  EXPECT_THROW(board->wire_timer_output(1, 1), std::invalid_argument);
}

}  // namespace
}  // namespace zyn::board::test
