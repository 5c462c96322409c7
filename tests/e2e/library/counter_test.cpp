// The counter function on the simulated board: event counting, frequencies on
// either side of the edge-count rule, pulse widths, the timer output measured
// by the other counter, and the ranges of starts, resets and reads.
#include <gtest/gtest.h>

#include <cmath>

#include "function_fixture.h"

namespace zyn::test {
namespace {

// Deadline for each e2e::eventually poll below, since the simulated board's counts and
// measurements arrive some time after the stimulus starts.
constexpr auto kMeasured = std::chrono::seconds(30);

using Counters = BoardFunctions;

// Starts event counting through the control handle and reads it through the read-only handle, so
// both opens see the same channel.
TEST_F(Counters, EventCountingReportsEachStimulusPulse) {
  ASSERT_EQ(fn.event_count_start(counter, 0, 1), ZYN_RESULT_OK);
  stimulate("pulses", "0 1234");
  std::array<std::uint32_t, 2> counts{};
  EXPECT_TRUE(e2e::eventually([&] {
    return fn.event_count_read(reader_counter, 0, 1, counts.data()) == ZYN_RESULT_OK && counts[0] == 1234;
  }, kMeasured)) << counts[0];
  // Start 2 on two channels wraps to channel 0 and the count of 3 is cut down, which is why the
  // warning comes with the same 1234.
  EXPECT_EQ(fn.event_count_read(reader_counter, 2, 3, counts.data()), ZYN_RESULT_WARN_ADJUSTED);
  EXPECT_EQ(counts[0], 1234u);
  std::array<std::uint32_t, 2> raw{};
  std::array<std::uint32_t, 2> extra{7, 7};
  // The raw read of channels 0 and 1 overwrites both extra words, which start as 7, with zero.
  EXPECT_EQ(fn.counter_read(reader_counter, 0, 2, raw.data(), extra.data()), ZYN_RESULT_OK);
  // The raw register holds the bitwise complement of the event count, so 1234 (0x4D2) reads as
  // 0xFFFFFB2D.
  EXPECT_EQ(raw[0], ~1234u);
  EXPECT_EQ(extra, (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_EQ(fn.event_count_read(reader_counter, 0, 1, nullptr), ZYN_RESULT_INVALID_ARGUMENT);
  // A second start of the same function on a counting channel is refused by the driver.
  EXPECT_EQ(fn.event_count_start(counter, 0, 1), ZYN_RESULT_CHANNEL_BUSY);
}

// Channels 0 and 1 exist. A range that starts inside and runs past the end is accepted by reset
// (start 1, count 2), but a start of 2 or a count of 3 is refused.
TEST_F(Counters, StartsAndResetsRefuseRangesOutsideTheChannels) {
  EXPECT_EQ(fn.event_count_start(reader_counter, 0, 1), ZYN_RESULT_NO_CONTROL_ACCESS);
  EXPECT_EQ(fn.frequency_start(counter, 2, 1), ZYN_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(fn.pwm_start(counter, 0, 3), ZYN_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(fn.counter_start(counter, 0, 1), ZYN_RESULT_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(fn.counter_reset(counter, 1, 2), ZYN_RESULT_OK);
  EXPECT_EQ(fn.counter_reset(counter, 2, 1), ZYN_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(fn.counter_reset(reader_counter, 0, 1), ZYN_RESULT_NO_CONTROL_ACCESS);
  EXPECT_EQ(fn.timer_pulse_start(dio, 0, 1), ZYN_RESULT_BAD_HANDLE);
}

// Before any stimulus, a read succeeds and overwrites the -1 sentinels with 0.
TEST_F(Counters, FrequenciesBelowAndAboveTheEdgeCountRule) {
  ASSERT_EQ(fn.frequency_start(counter, 0, 2), ZYN_RESULT_OK);
  std::array<double, 2> hertz{-1, -1};
  // Without a complete period yet the channels read zero.
  EXPECT_EQ(fn.frequency_read(reader_counter, 0, 2, hertz.data()), ZYN_RESULT_OK);
  EXPECT_EQ(hertz, (std::array<double, 2>{0.0, 0.0}));

  // At 5000 Hz and 8000 ticks per period, one tick is 25 ns. The same tick applies to the 200 us
  // period in the timer test.
  stimulate("pulse-train", "0 5000 0.5");     // a period of 8000 ticks
  stimulate("pulse-train", "1 100000 0.5");   // 400 ticks: measured by its edge count
  EXPECT_TRUE(e2e::eventually([&] {
    fn.frequency_read(reader_counter, 0, 2, hertz.data());
    // Channel 1 gets a tolerance of 1000 Hz against 5 Hz for channel 0, because its frequency
    // comes from an edge count rather than a period.
    return std::abs(hertz[0] - 5000.0) < 5.0 && std::abs(hertz[1] - 100000.0) < 1000.0;
  }, kMeasured)) << hertz[0] << " " << hertz[1];
  std::array<double, 1> wrapped{};
  // Start 3 on two channels wraps to channel 1 with an adjusted-range warning.
  EXPECT_EQ(fn.frequency_read(reader_counter, 3, 1, wrapped.data()), ZYN_RESULT_WARN_ADJUSTED);
  EXPECT_NEAR(wrapped[0], 100000.0, 1000.0);
}

// Before the train starts, the high and low widths read 0 rather than the -1 sentinels.
TEST_F(Counters, PulseWidthsOfATrainWithAKnownDuty) {
  std::array<double, 2> high{-1, -1}, low{-1, -1};
  ASSERT_EQ(fn.pwm_start(counter, 1, 1), ZYN_RESULT_OK);
  EXPECT_EQ(fn.pwm_read(reader_counter, 1, 1, high.data(), low.data()), ZYN_RESULT_OK);
  EXPECT_EQ(high[0], 0.0);
  EXPECT_EQ(low[0], 0.0);
  // At 1000 Hz with a duty of 0.25, the 1 ms period splits into 250 us high and 750 us low.
  stimulate("pulse-train", "1 1000 0.25");
  EXPECT_TRUE(e2e::eventually([&] {
    // Start 5, count 9 on two channels reads channels 1 and 0, without a warning.
    return fn.pwm_read(reader_counter, 5, 9, high.data(), low.data()) == ZYN_RESULT_OK &&
           std::abs(high[0] - 250e-6) < 1e-7 && std::abs(low[0] - 750e-6) < 1e-7;
  }, kMeasured)) << high[0] << " " << low[0];
  EXPECT_EQ(high[1], 0.0) << "channel 0 measures nothing";
  // A null low-width buffer is refused even though the high buffer is given.
  EXPECT_EQ(fn.pwm_read(reader_counter, 0, 1, high.data(), nullptr), ZYN_RESULT_INVALID_ARGUMENT);
}

TEST_F(Counters, TheTimerPeriodSetThroughTheLibraryIsMeasuredByTheOtherCounter) {
  // Start 1, count 2 wraps: channel 1 gets 6000 ticks, channel 0 8000 (200 us).
  const std::array<std::uint32_t, 2> ticks{6000, 8000};
  ASSERT_EQ(fn.timer_pulse_set_period(counter, 1, 2, ticks.data()), ZYN_RESULT_OK);
  // Wires channel 0 to channel 1, so the PWM measurement on channel 1 sees channel 0's timer
  // output.
  stimulate("wire", "0 1");
  ASSERT_EQ(fn.pwm_start(counter, 1, 1), ZYN_RESULT_OK);
  ASSERT_EQ(fn.timer_pulse_start(counter, 0, 1), ZYN_RESULT_OK);
  std::array<double, 1> high{}, low{};
  EXPECT_TRUE(e2e::eventually([&] {
    fn.pwm_read(reader_counter, 1, 1, high.data(), low.data());
    // 8000 ticks of 25 ns give the 200 us period. Only the sum of high and low is checked here.
    return std::abs(high[0] + low[0] - 200e-6) < 1e-7;
  }, kMeasured)) << high[0] + low[0];
  // Equal halves show that the timer output is a square wave.
  EXPECT_NEAR(high[0], low[0], 1e-7);
}

// Each case breaks one rule, checked in this order: handle kind, handle value, control access,
// start, count, null periods, then the period value.
TEST_F(Counters, TimerPeriodsAreRefusedLikeStarts) {
  const std::array<std::uint32_t, 3> ticks{4000, 4000, 4000};
  const std::array<std::uint32_t, 1> too_short{1};
  struct Case {
    const char* what;
    ZynHandle handle;
    uint32_t start;
    uint32_t count;
    const uint32_t* ticks;
    ZynResult expected;
  };
  const Case cases[] = {
      {"a digital-I/O handle", dio, 0, 1, ticks.data(), ZYN_RESULT_BAD_HANDLE},
      {"a null handle", nullptr, 0, 1, ticks.data(), ZYN_RESULT_BAD_HANDLE},
      {"a read-only open", reader_counter, 0, 1, ticks.data(), ZYN_RESULT_NO_CONTROL_ACCESS},
      {"a start beyond the channels", counter, 2, 1, ticks.data(), ZYN_RESULT_OUT_OF_RANGE},
      {"more periods than channels", counter, 0, 3, ticks.data(), ZYN_RESULT_OUT_OF_RANGE},
      {"no periods", counter, 0, 1, nullptr, ZYN_RESULT_INVALID_ARGUMENT},
      {"a period of one tick", counter, 0, 1, too_short.data(), ZYN_RESULT_VALUE_NOT_ALLOWED},
  };
  for (const Case& c : cases) {
    // The case's description labels any failure.
    EXPECT_EQ(fn.timer_pulse_set_period(c.handle, c.start, c.count, c.ticks), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zyn::test
