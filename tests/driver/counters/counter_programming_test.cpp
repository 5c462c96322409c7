// What a start writes into a counter block, for each function and the
// settings it reads, and what the block then does with it.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "counter_fixture.h"

namespace zyn::sys::test {
namespace {

using Settings = std::vector<std::pair<CounterPropertyId, std::uint32_t>>;

// One start on counter 1: the settings applied first, then the register values and state the start
// must leave.
struct ProgramCase {
  std::string name;
  friend void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }
  CounterFunction function;
  Settings settings;
  std::uint32_t mode;
  std::uint32_t io_config;
  std::uint32_t load;
  // Checked only when set; only the timer pulse cases give it.
  std::optional<std::uint32_t> low_half_period;
  std::uint32_t command;
};

class CounterProgramming : public CounterTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(CounterProgramming, WritesTheFunctionsRegisters) {
  const ProgramCase& c = GetParam();
  // Settings go to counters 0 and 1 but only counter 1 is started, so counter 0 shows whether the
  // start touched its neighbour.
  for (const auto& [identifier, value] : c.settings) ASSERT_EQ(set_both(identifier, value), ResultOk);
  ASSERT_EQ(start(c.function, 1, 1), ResultOk);

  EXPECT_EQ(reg(1, io::kCntMode), c.mode);
  EXPECT_EQ(reg(1, io::kCntIoConfig), c.io_config);
  EXPECT_EQ(reg(1, io::kCntLoad), c.load);
  if (c.low_half_period) {
    EXPECT_EQ(reg(1, io::kCntLowHalfPeriod), *c.low_half_period);
  }
  EXPECT_EQ(reg(1, io::kCntCommand), c.command);
  EXPECT_EQ(state(1).Function, c.function);
  // RunningSet holds just this function's bit, since counter 1 was idle before.
  EXPECT_EQ(state(1).RunningSet, *running_bit(c.function));
  EXPECT_EQ(reg(0, io::kCntMode), 0u) << "only the counter of the request is programmed";
}

// Raw identifiers for the timer's gate, gate polarity and output type settings, sent as they are.
constexpr CounterPropertyId kTimerGated = 303;
constexpr CounterPropertyId kTimerGatePolarity = 304;
constexpr CounterPropertyId kTimerOutputType = 305;

// Read against the initial cases: a clock filter puts the filter value's low byte at bits 16 to 23
// of the command and adds 0x100, so 0x1234 gives 0x00340102 and 0x0A gives 0x000A0102, while a
// filter value without the enable changes nothing; a gate enable of 7 still adds 0x10 to the mode;
// a timer period p loads p - p/2 with a low half of p/2, so 5 gives 3 and 2, and 0xFFFFFFFF gives
// 0x80000000 and 0x7FFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Functions, CounterProgramming,
    ::testing::Values(
        ProgramCase{"EventCountInitial", kCounterEventCount, {}, 0x10000000, 0, 0xFFFFFFFF, std::nullopt, 2},
        ProgramCase{"EventCountGatedNegative",
                    kCounterEventCount,
                    {{kCntrPropEcGateEnabled, 1}, {kCntrPropEcGatePolarity, 0}, {kCntrPropEcClkPolarity, 0}},
                    0x10000090, 0x80, 0xFFFFFFFF, std::nullopt, 2},
        ProgramCase{"EventCountGateOnly", kCounterEventCount, {{kCntrPropEcGateEnabled, 7}}, 0x10000010, 0,
                    0xFFFFFFFF, std::nullopt, 2},
        ProgramCase{"EventCountClockFilter",
                    kCounterEventCount,
                    {{kCntrPropClkFilterEnabled, 1}, {kCntrPropClkFilterValue, 0x1234}},
                    0x10000000, 0, 0xFFFFFFFF, std::nullopt, 0x00340102},
        ProgramCase{"EventCountFilterValueWithoutEnable", kCounterEventCount, {{kCntrPropClkFilterValue, 0x1234}},
                    0x10000000, 0, 0xFFFFFFFF, std::nullopt, 2},
        ProgramCase{"FrequencyIgnoresEventCountSettings",
                    kCounterFrequency,
                    {{kCntrPropEcGateEnabled, 1}, {kCntrPropEcGatePolarity, 0}, {kCntrPropEcClkPolarity, 0}},
                    0x10000000, 0, 0xFFFFFFFF, std::nullopt, 2},
        ProgramCase{"FrequencyClockFilter",
                    kCounterFrequency,
                    {{kCntrPropClkFilterEnabled, 1}, {kCntrPropClkFilterValue, 0x0A}},
                    0x10000000, 0, 0xFFFFFFFF, std::nullopt, 0x000A0102},
        ProgramCase{"PwmInHasNoClockFilter",
                    kCounterPwmIn,
                    {{kCntrPropClkFilterEnabled, 1}, {kCntrPropClkFilterValue, 0x0A}},
                    0x10000000, 0, 0xFFFFFFFF, std::nullopt, 2},
        ProgramCase{"TimerPulseInitial", kCounterTimerPulse, {}, 0x90013000, 4, 2'000'000'000, 2'000'000'000, 2},
        ProgramCase{"TimerPulseOddPeriod", kCounterTimerPulse, {{kCntrPropTimerPeriod, 5}}, 0x90013000, 4, 3, 2, 2},
        ProgramCase{"TimerPulseLargestPeriod", kCounterTimerPulse, {{kCntrPropTimerPeriod, 0xFFFFFFFF}}, 0x90013000,
                    4, 0x80000000, 0x7FFFFFFF, 2},
        ProgramCase{"TimerPulseGated", kCounterTimerPulse, {{kTimerGated, 1}}, 0x90013010, 4, 2'000'000'000,
                    2'000'000'000, 2},
        ProgramCase{"TimerPulseGateNegative", kCounterTimerPulse, {{kTimerGatePolarity, 0}}, 0x90013080, 4,
                    2'000'000'000, 2'000'000'000, 2},
        ProgramCase{"TimerPulseOtherOutputType", kCounterTimerPulse, {{kTimerOutputType, 2}}, 0x90012000, 4,
                    2'000'000'000, 2'000'000'000, 2}),
    [](const auto& test_case) { return test_case.param.name; });

TEST_F(CounterTest, EventCountingCountsDownFromAllOnes) {
  // Counting starts from all ones and goes down, so after 15 pulses the count is 0xFFFFFFF0.
  ASSERT_EQ(start(kCounterEventCount, 0, 1), ResultOk);
  board_->feed_pulses(0, 15);
  // A read of counter 0 alone returns one 12-byte record whose count is the word at byte 8.
  const kf::SentRequest read = send(reader, IOCTL_COUNTER_READ, words({0, 1, 0}), 12);
  ASSERT_EQ(read.status(), ResultOk);
  EXPECT_EQ(0xFFFFFFFF - word_at(read.output(), 8), 15u);
}

TEST_F(CounterTest, ClockPolarityNegativeCountsFallingEdges) {
  ASSERT_EQ(set_both(kCntrPropEcClkPolarity, 0), ResultOk);
  // The input is high before the start, so only the two falling edges after it are counted.
  board_->set_counter_input(0, true);
  ASSERT_EQ(start(kCounterEventCount, 0, 1), ResultOk);
  board_->set_counter_input(0, false);
  board_->set_counter_input(0, true);
  board_->set_counter_input(0, false);
  EXPECT_EQ(0xFFFFFFFF - reg(0, io::kCntCount), 2u);
}

// A timer pulse of 400 ticks (200 high, 200 low) on counter 0, wired to
// counter 1, which measures its phases.
TEST_F(CounterTest, TimerPulseDrivesAFrequencyMeasurement) {
  // Only counter 0 gets the period: first 0, count 1, one value.
  ASSERT_EQ(send(control, IOCTL_COUNTER_SET_PROPERTY, words({kCntrPropTimerPeriod, 0, 1, 400})).status(), ResultOk);
  board_->wire_timer_output(0, 1);
  // Counter 1 is set to measure before counter 0 starts driving it.
  ASSERT_EQ(start(kCounterFrequency, 1, 1), ResultOk);
  ASSERT_EQ(start(kCounterTimerPulse, 0, 1), ResultOk);
  clock.advance(std::chrono::microseconds(100));

  EXPECT_EQ(reg(1, io::kCntMeasureStatus) & io::kMeasureInvalid, 0u);
  EXPECT_EQ(reg(1, io::kCntHighTime), 200u);
  EXPECT_EQ(reg(1, io::kCntLowTime), 200u);
}

}  // namespace
}  // namespace zyn::sys::test
