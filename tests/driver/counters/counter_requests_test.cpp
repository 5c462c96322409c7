// The counter requests: the conflict rule, wrapping ranges, the property
// arrays, reads and resets, and every limit a request carries.
#include <ostream>
#include <string>
#include <vector>

#include "common/request_buffers.h"
#include "counter_fixture.h"

namespace zyn::sys::test {
namespace {

// ---------------------------------------------------------------------------
// Conflict rule: a sequence of starts and resets on counter 0.

constexpr std::uint32_t kReset = 0;  // a step that resets the counter instead of starting a function

// One start or reset on counter 0 and the status it must return.
struct Step {
  std::uint32_t function;
  nt::Status expected;
};

struct ConflictCase {
  std::string name;
  friend void PrintTo(const ConflictCase& c, std::ostream* os) { *os << c.name; }
  std::vector<Step> steps;
  // The RunningSet and Function expected on counter 0 after all the steps.
  std::uint32_t running_set;
  std::uint32_t function;
};

class CounterConflict : public CounterTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(CounterConflict, StartsOnlyWhatMayShareTheCounter) {
  for (const Step& step : GetParam().steps) {
    // kReset picks a reset instead of a start; 0 is free for this because a start of function 0 is
    // refused, as StartZero shows.
    const nt::Status status = step.function == kReset ? reset(0, 1) : start(step.function, 0, 1);
    EXPECT_EQ(status, step.expected) << "function " << step.function;
  }
  // Function shows the last function started successfully, while RunningSet gathers the bits of
  // every function still running.
  EXPECT_EQ(state(0).RunningSet, GetParam().running_set);
  EXPECT_EQ(state(0).Function, GetParam().function);
  EXPECT_EQ(state(1).RunningSet, 0u) << "counter 1 is not part of any request";
}

// Event counting, frequency and PWM input can all run on one counter, but event counting cannot
// start twice; a timer pulse shares with nothing, not even another timer pulse, and only a reset
// frees the counter for it, clearing both RunningSet and Function to 0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CounterConflict,
    ::testing::Values(
        ConflictCase{"FrequencyOnEventCounting",
                     {{kCounterEventCount, ResultOk}, {kCounterFrequency, ResultOk}},
                     kRunningEventCount | kRunningFrequency,
                     kCounterFrequency},
        ConflictCase{"EventCountingTwice",
                     {{kCounterEventCount, ResultOk},
                      {kCounterFrequency, ResultOk},
                      {kCounterEventCount, ResultChannelBusy}},
                     kRunningEventCount | kRunningFrequency,
                     kCounterFrequency},
        ConflictCase{"ThreeSharingFunctions",
                     {{kCounterEventCount, ResultOk}, {kCounterFrequency, ResultOk}, {kCounterPwmIn, ResultOk}},
                     kRunningEventCount | kRunningFrequency | kRunningPwmIn,
                     kCounterPwmIn},
        ConflictCase{"TimerPulseOnFrequency",
                     {{kCounterFrequency, ResultOk}, {kCounterTimerPulse, ResultChannelBusy}},
                     kRunningFrequency,
                     kCounterFrequency},
        ConflictCase{"TimerPulseAfterReset",
                     {{kCounterFrequency, ResultOk}, {kCounterTimerPulse, ResultChannelBusy}, {kReset, ResultOk},
                      {kCounterTimerPulse, ResultOk}},
                     kRunningTimerPulse,
                     kCounterTimerPulse},
        ConflictCase{"NothingOnATimerPulse",
                     {{kCounterTimerPulse, ResultOk}, {kCounterEventCount, ResultChannelBusy},
                      {kCounterFrequency, ResultChannelBusy}, {kCounterPwmIn, ResultChannelBusy},
                      {kCounterTimerPulse, ResultChannelBusy}},
                     kRunningTimerPulse,
                     kCounterTimerPulse},
        ConflictCase{"ResetClearsTheState", {{kCounterPwmIn, ResultOk}, {kReset, ResultOk}}, 0, 0}),
    [](const auto& test_case) { return test_case.param.name; });

// Any process that opened the board can write the block's CntrState: the
// conflict rule decides on the driver's own record, which the block only shows.
struct ScribbleCase {
  const char* name;
  CounterFunction running;  // started before the scribble; 0 for none
  std::uint32_t scribbled;  // RunningSet written into the block
  CounterFunction next;
  nt::Status expected;
  friend void PrintTo(const ScribbleCase& c, std::ostream* os) { *os << c.name; }
};

class CounterScribbleTest : public CounterTest, public ::testing::WithParamInterface<ScribbleCase> {};

TEST_P(CounterScribbleTest, StartsFollowWhatRunsNotWhatTheBlockSays) {
  const ScribbleCase& c = GetParam();
  // Optionally starts a function so that the driver's own record is not empty.
  if (c.running != 0) {
    ASSERT_EQ(start(c.running, 0, 1), ResultOk);
  }
  const std::uint32_t command = reg(0, io::kCntCommand);
  // Writes the block directly, as any process with the block mapped could.
  state(0).RunningSet = c.scribbled;
  EXPECT_EQ(start(c.next, 0, 1), c.expected);
  if (c.expected == ResultOk) {
    // On success the block's RunningSet is rewritten from the driver's record, so scribbled bits
    // vanish: with event counting running and frequency started it holds exactly those two bits,
    // whatever was written.
    const std::uint32_t before = c.running != 0 ? *running_bit(c.running) : 0;
    EXPECT_EQ(state(0).RunningSet, before | *running_bit(c.next)) << "a start publishes the driver's record";
  } else {
    EXPECT_EQ(reg(0, io::kCntCommand), command) << "a refused start programs nothing";
  }
}

// A cleared RunningSet does not let a start through under a running timer pulse or event counting,
// and bits claimed on an idle counter, or a timer-pulse bit under event counting, do not stop one.
INSTANTIATE_TEST_SUITE_P(
    , CounterScribbleTest,
    ::testing::Values(
        ScribbleCase{"ClearedUnderATimerPulse", kCounterTimerPulse, 0, kCounterFrequency, ResultChannelBusy},
        ScribbleCase{"ClearedUnderEventCounting", kCounterEventCount, 0, kCounterEventCount, ResultChannelBusy},
        ScribbleCase{"ExclusiveBitsOnAnIdleCounter", 0, kRunningExclusive, kCounterEventCount, ResultOk},
        ScribbleCase{"EverythingOnAnIdleCounter", 0, 0xFFFFFFFF, kCounterTimerPulse, ResultOk},
        ScribbleCase{"TimerPulseBitUnderEventCounting", kCounterEventCount, kRunningTimerPulse, kCounterFrequency,
                     ResultOk}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// ---------------------------------------------------------------------------
// Ranges wrap at the counter count, in request order.

TEST_F(CounterTest, StartWrapsFromTheLastCounterAndKeepsEarlierStarts) {
  ASSERT_EQ(start(kCounterEventCount, 0, 1), ResultOk);
  // Counter 1 first, then counter 0, which already counts events.
  EXPECT_EQ(start(kCounterEventCount, 1, 2), ResultChannelBusy);
  // Counters are handled one at a time in range order, and a conflict stops the request without
  // undoing counter 1's start.
  EXPECT_EQ(state(1).RunningSet, kRunningEventCount) << "the counter before the conflict stays started";
  EXPECT_EQ(reg(1, io::kCntCommand), io::kCmdStart);
}

TEST_F(CounterTest, StartOfTwoCountersFromTheLastStartsBoth) {
  // First 1 with count 2 covers counter 1 and then wraps to counter 0, since there are two
  // counters.
  ASSERT_EQ(start(kCounterTimerPulse, 1, 2), ResultOk);
  EXPECT_EQ(state(0).RunningSet, kRunningTimerPulse);
  EXPECT_EQ(state(1).RunningSet, kRunningTimerPulse);
}

TEST_F(CounterTest, ReadReturnsOneRecordPerCounterInRangeOrder) {
  ASSERT_EQ(start(kCounterEventCount, 0, 2), ResultOk);
  board_->feed_pulses(0, 3);
  board_->feed_pulses(1, 5);
  // 192 output bytes are offered, but the information is 24: two 12-byte records, counter 1's
  // first with its 5 pulses, then counter 0's at byte 12.
  const kf::SentRequest read = send(reader, IOCTL_COUNTER_READ, words({1, 2, 0}), 192);
  ASSERT_EQ(read.status(), ResultOk);
  ASSERT_EQ(read.information(), 24u);
  const std::vector<std::byte> out = read.output();
  EXPECT_EQ(word_at(out, 0), 1u);
  EXPECT_EQ(word_at(out, 8), 0xFFFFFFFF - 5);
  EXPECT_EQ(word_at(out, 12), 1u);
  EXPECT_EQ(word_at(out, 20), 0xFFFFFFFF - 3);
}

TEST_F(CounterTest, ResetWrapsAndClearsRegistersAndState) {
  ASSERT_EQ(start(kCounterEventCount, 0, 2), ResultOk);
  board_->feed_pulses(0, 4);
  // First 1, count 2 resets counter 1 and then wraps to counter 0.
  ASSERT_EQ(reset(1, 2), ResultOk);
  for (std::size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(reg(n, io::kCntCommand), io::kCmdClear) << "reset ends with command 1";
    EXPECT_EQ(state(n).Function, 0u);
    EXPECT_EQ(state(n).RunningSet, 0u);
  }
  // Pulses after the reset are not counted: the count stays 0, not all ones minus 4.
  board_->feed_pulses(0, 4);
  EXPECT_EQ(reg(0, io::kCntCount), 0u) << "a reset counter counts nothing";
}

// ---------------------------------------------------------------------------
// Property arrays.

TEST_F(CounterTest, SetPropertyCutsTheCountToTheCounters) {
  // First counter 1, count 5: one value, so 16 input bytes are enough.
  ASSERT_EQ(send(control, IOCTL_COUNTER_SET_PROPERTY, words({kCntrPropEcGatePolarity, 1, 5, 0})).status(), ResultOk);
  // Counter 0 keeps its earlier value: a set-property range is cut at the last counter instead of
  // wrapping, so count 5 from counter 1 covers counter 1 alone.
  EXPECT_EQ(property(kCntrPropEcGatePolarity, 0), 1u);
  EXPECT_EQ(property(kCntrPropEcGatePolarity, 1), 0u);
  EXPECT_EQ(property(kCntrPropEcGatePolarity, 2), 1u) << "elements beyond the counters keep their values";
}

TEST_F(CounterTest, EveryIdentifiedArrayCanBeSet) {
  for (const CounterProperty& entry : kCounterProperties) {
    // Entries without an identifier cannot be named by a request, so they are skipped.
    if (!entry.identifier) continue;
    // Two different values show that the array is indexed by counter, not filled with one value.
    ASSERT_EQ(send(control, IOCTL_COUNTER_SET_PROPERTY, words({*entry.identifier, 0, 2, 0xAB00, 0xAB01})).status(),
              ResultOk)
        << *entry.identifier;
    EXPECT_EQ(property(*entry.identifier, 0), 0xAB00u);
    EXPECT_EQ(property(*entry.identifier, 1), 0xAB01u);
  }
}

// ---------------------------------------------------------------------------
// Failures: each leaves the block and the counters as they were.

struct FailureCase {
  std::string name;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
  std::uint32_t code;
  std::vector<std::byte> input;
  std::size_t output_length;
  nt::Status expected;
};

class CounterRequestFailure : public CounterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CounterRequestFailure, FailsAndTouchesNothing) {
  const FailureCase& c = GetParam();
  // The whole shared block is copied byte for byte, so any write by the failed request shows.
  const std::vector<std::byte> before(reinterpret_cast<const std::byte*>(&block()),
                                      reinterpret_cast<const std::byte*>(&block()) + sizeof(DEVICE_SHARED_DATA));
  const kf::SentRequest sent = send(control, c.code, c.input, c.output_length);
  EXPECT_EQ(sent.status(), c.expected);
  EXPECT_EQ(sent.information(), 0u);
  const std::vector<std::byte> after(reinterpret_cast<const std::byte*>(&block()),
                                     reinterpret_cast<const std::byte*>(&block()) + sizeof(DEVICE_SHARED_DATA));
  EXPECT_EQ(before, after);
  // Nothing was started before, so a command register other than 0 would mean the failed request
  // programmed a counter.
  for (std::size_t n = 0; n < 2; ++n) EXPECT_EQ(reg(n, io::kCntCommand), 0u);
}

// All-zero input of the given byte count, used where only the length is tested.
std::vector<std::byte> bytes(std::size_t count) { return std::vector<std::byte>(count); }

// Input needs whole header words: 12 bytes for start, read and the set-property header, 8 for
// reset, plus 4 per counted value, so one value for count 2 gives 16 of 20 bytes; a read needs 12
// output bytes per record, 24 for two. With two counters, first 2 or count 3 is out of range;
// ReadCountAbove's count 0x15555556 times 12 is 0x100000008, which wraps to 8 in 32 bits and would
// fit the 192 bytes offered, yet it is refused. SetPropertyUnknownShort shows that an unknown
// identifier is refused before the values' length is checked.
INSTANTIATE_TEST_SUITE_P(
    Requests, CounterRequestFailure,
    ::testing::Values(
        // Functions the driver does not run, before any range is looked at.
        FailureCase{"StartGeneric", IOCTL_COUNTER_START, words({kCounterGeneric, 0, 1}), 0, ResultFunctionNotSupported},
        FailureCase{"StartZero", IOCTL_COUNTER_START, words({0, 0, 1}), 0, ResultFunctionNotSupported},
        FailureCase{"StartThree", IOCTL_COUNTER_START, words({3, 0, 1}), 0, ResultFunctionNotSupported},
        FailureCase{"StartSevenOutOfRange", IOCTL_COUNTER_START, words({7, 9, 9}), 0, ResultFunctionNotSupported},
        // Short inputs.
        FailureCase{"StartShort", IOCTL_COUNTER_START, bytes(11), 0, ResultBufferTooSmall},
        FailureCase{"ResetShort", IOCTL_COUNTER_RESET, bytes(7), 0, ResultBufferTooSmall},
        FailureCase{"ReadShortInput", IOCTL_COUNTER_READ, bytes(11), 24, ResultBufferTooSmall},
        FailureCase{"SetPropertyShortHeader", IOCTL_COUNTER_SET_PROPERTY, bytes(11), 0, ResultBufferTooSmall},
        FailureCase{"SetPropertyFewerValuesThanCounted", IOCTL_COUNTER_SET_PROPERTY,
                    words({kCntrPropEcGateEnabled, 0, 2, 1}), 0, ResultBufferTooSmall},
        FailureCase{"ReadOutputShorterThanTheRecords", IOCTL_COUNTER_READ, words({0, 2, 0}), 23, ResultBufferTooSmall},
        // Ranges outside the counters.
        FailureCase{"StartFirstBeyond", IOCTL_COUNTER_START, words({kCounterEventCount, 2, 1}), 0, ResultOutOfRange},
        FailureCase{"StartCountAbove", IOCTL_COUNTER_START, words({kCounterEventCount, 0, 3}), 0, ResultOutOfRange},
        FailureCase{"StartHugeCount", IOCTL_COUNTER_START, words({kCounterEventCount, 0, 0xFFFFFFFF}), 0,
                    ResultOutOfRange},
        FailureCase{"ResetFirstBeyond", IOCTL_COUNTER_RESET, words({2, 1}), 0, ResultOutOfRange},
        FailureCase{"ResetCountAbove", IOCTL_COUNTER_RESET, words({1, 3}), 0, ResultOutOfRange},
        FailureCase{"ReadFirstBeyond", IOCTL_COUNTER_READ, words({16, 1, 0}), 192, ResultOutOfRange},
        FailureCase{"ReadCountAbove", IOCTL_COUNTER_READ, words({0, 0x15555556, 0}), 192, ResultOutOfRange},
        FailureCase{"SetPropertyFirstBeyond", IOCTL_COUNTER_SET_PROPERTY, words({kCntrPropEcGateEnabled, 2, 1, 1}), 0,
                    ResultOutOfRange},
        FailureCase{"SetPropertyFirstOfTheArrays", IOCTL_COUNTER_SET_PROPERTY,
                    words({kCntrPropEcGateEnabled, 15, 1, 1}), 0, ResultOutOfRange},
        // Identifiers without an array; the range is checked first.
        FailureCase{"SetPropertyUnknown", IOCTL_COUNTER_SET_PROPERTY, words({999, 0, 1, 1}), 0,
                    ResultPropertyReadOnly},
        FailureCase{"SetPropertyZero", IOCTL_COUNTER_SET_PROPERTY, words({0, 0, 1, 1}), 0, ResultPropertyReadOnly},
        FailureCase{"SetPropertyUnknownBeyond", IOCTL_COUNTER_SET_PROPERTY, words({999, 2, 1, 1}), 0,
                    ResultOutOfRange},
        FailureCase{"SetPropertyUnknownShort", IOCTL_COUNTER_SET_PROPERTY, words({999, 0, 2}), 0,
                    ResultPropertyReadOnly}),
    [](const auto& test_case) { return test_case.param.name; });

TEST_F(CounterTest, ChangingRequestsNeedControlAccess) {
  // Sent through writer rather than control, each of these changing requests is refused.
  const std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> requests{
      {IOCTL_COUNTER_START, words({kCounterEventCount, 0, 1})},
      {IOCTL_COUNTER_RESET, words({0, 1})},
      {IOCTL_COUNTER_SET_PROPERTY, words({kCntrPropEcGateEnabled, 0, 1, 1})},
  };
  for (const auto& [code, input] : requests) EXPECT_EQ(send(writer, code, input).status(), ResultNoControlAccess);
  // Neither the start nor the set property took effect.
  EXPECT_EQ(state(0).RunningSet, 0u);
  EXPECT_EQ(property(kCntrPropEcGateEnabled, 0), 0u);
  // Reading needs no control access, so reader can still read both counters.
  EXPECT_EQ(send(reader, IOCTL_COUNTER_READ, words({0, 2, 0}), 24).status(), ResultOk);
}

TEST_F(CounterTest, ClosingTheControlHandleResetsRunningCounters) {
  // A timer pulse on both counters would refuse any further start until a reset.
  ASSERT_EQ(start(kCounterTimerPulse, 0, 2), ResultOk);
  bench.close(control);
  EXPECT_EQ(state(0).RunningSet, 0u);
  control = bench.open(*device_, kf::kGenericRead | kf::kGenericWrite);
  EXPECT_EQ(start(kCounterEventCount, 0, 2), ResultOk) << "a new holder finds the counters idle";
}

}  // namespace
}  // namespace zyn::sys::test
