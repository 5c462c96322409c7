// The counter function on the simulated board: event counting, frequencies on
// either side of the edge-count rule, pulse widths, the timer output measured
// by the other counter, and the ranges of starts, resets and reads.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "function_fixture.h"
#include "platform/user/device_file.h"

namespace zyn::test {
namespace {

constexpr auto kMeasured = std::chrono::seconds(30);

using Counters = BoardFunctions;

TEST_F(Counters, EventCountingReportsEachStimulusPulse) {
  ASSERT_EQ(fn.event_count_start(counter, 0, 1), ZYN_RESULT_OK);
  stimulate("pulses", "0 1234");
  std::array<std::uint32_t, 2> counts{};
  EXPECT_TRUE(e2e::eventually([&] {
    return fn.event_count_read(reader_counter, 0, 1, counts.data()) == ZYN_RESULT_OK && counts[0] == 1234;
  }, kMeasured)) << counts[0];
  EXPECT_EQ(fn.event_count_read(reader_counter, 2, 3, counts.data()), ZYN_RESULT_WARN_ADJUSTED);
  EXPECT_EQ(counts[0], 1234u);
  std::array<std::uint32_t, 2> raw{};
  std::array<std::uint32_t, 2> extra{7, 7};
  EXPECT_EQ(fn.counter_read(reader_counter, 0, 2, raw.data(), extra.data()), ZYN_RESULT_OK);
  EXPECT_EQ(raw[0], ~1234u);
  EXPECT_EQ(extra, (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_EQ(fn.event_count_read(reader_counter, 0, 1, nullptr), ZYN_RESULT_INVALID_ARGUMENT);
  // A second start of the same function on a counting channel is refused by the driver.
  EXPECT_EQ(fn.event_count_start(counter, 0, 1), ZYN_RESULT_CHANNEL_BUSY);
}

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

TEST_F(Counters, FrequenciesBelowAndAboveTheEdgeCountRule) {
  ASSERT_EQ(fn.frequency_start(counter, 0, 2), ZYN_RESULT_OK);
  std::array<double, 2> hertz{-1, -1};
  // Without a complete period yet the channels read zero.
  EXPECT_EQ(fn.frequency_read(reader_counter, 0, 2, hertz.data()), ZYN_RESULT_OK);
  EXPECT_EQ(hertz, (std::array<double, 2>{0.0, 0.0}));

  stimulate("pulse-train", "0 5000 0.5");     // a period of 8000 ticks
  stimulate("pulse-train", "1 100000 0.5");   // 400 ticks: measured by its edge count
  EXPECT_TRUE(e2e::eventually([&] {
    fn.frequency_read(reader_counter, 0, 2, hertz.data());
    return std::abs(hertz[0] - 5000.0) < 5.0 && std::abs(hertz[1] - 100000.0) < 1000.0;
  }, kMeasured)) << hertz[0] << " " << hertz[1];
  std::array<double, 1> wrapped{};
  EXPECT_EQ(fn.frequency_read(reader_counter, 3, 1, wrapped.data()), ZYN_RESULT_WARN_ADJUSTED);
  EXPECT_NEAR(wrapped[0], 100000.0, 1000.0);
}

TEST_F(Counters, PulseWidthsOfATrainWithAKnownDuty) {
  std::array<double, 2> high{-1, -1}, low{-1, -1};
  ASSERT_EQ(fn.pwm_start(counter, 1, 1), ZYN_RESULT_OK);
  EXPECT_EQ(fn.pwm_read(reader_counter, 1, 1, high.data(), low.data()), ZYN_RESULT_OK);
  EXPECT_EQ(high[0], 0.0);
  EXPECT_EQ(low[0], 0.0);
  stimulate("pulse-train", "1 1000 0.25");
  EXPECT_TRUE(e2e::eventually([&] {
    // Start 5, count 9 on two channels reads channels 1 and 0, without a warning.
    return fn.pwm_read(reader_counter, 5, 9, high.data(), low.data()) == ZYN_RESULT_OK &&
           std::abs(high[0] - 250e-6) < 1e-7 && std::abs(low[0] - 750e-6) < 1e-7;
  }, kMeasured)) << high[0] << " " << low[0];
  EXPECT_EQ(high[1], 0.0) << "channel 0 measures nothing";
  EXPECT_EQ(fn.pwm_read(reader_counter, 0, 1, high.data(), nullptr), ZYN_RESULT_INVALID_ARGUMENT);
}

TEST_F(Counters, TheTimerOutputIsMeasuredByTheOtherCounterAsItsPeriod) {
  // The timer period (4000 ticks, 100 us) is a setting no library object
  // serves: set it through a control open of the test's own.
  ASSERT_EQ(zyn.close(controller), ZYN_RESULT_OK);
  {
    const std::u16string path = registry_text(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", u"0");
    std::unique_ptr<user::DeviceFile> file;
    ASSERT_EQ(user::DeviceFile::open(path, user::kGenericRead | user::kGenericWrite, user::kShareRead, file), 0u);
    const CounterSetPropertyInput period{284, 0, 2, {4000, 4000}};
    std::uint32_t returned = 0;
    user::Overlapped overlapped;
    ASSERT_EQ(file->control(IOCTL_COUNTER_SET_PROPERTY, std::as_bytes(std::span(&period, 1)).first(20), {}, returned,
                            overlapped),
              0u);
  }
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &controller), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.get_func(controller, ZYN_KIND_COUNTER, 0, &counter), ZYN_RESULT_OK);

  stimulate("wire", "0 1");
  ASSERT_EQ(fn.pwm_start(counter, 1, 1), ZYN_RESULT_OK);
  ASSERT_EQ(fn.timer_pulse_start(counter, 0, 1), ZYN_RESULT_OK);
  std::array<double, 1> high{}, low{};
  EXPECT_TRUE(e2e::eventually([&] {
    fn.pwm_read(reader_counter, 1, 1, high.data(), low.data());
    return std::abs(high[0] + low[0] - 100e-6) < 1e-7;
  }, kMeasured)) << high[0] + low[0];
}

}  // namespace
}  // namespace zyn::test
