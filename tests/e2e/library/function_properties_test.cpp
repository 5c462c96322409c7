// Properties of the digital-I/O and counter functions: their conversions
// between channel bytes, port masks, channel words and seconds, in both read
// modes, and the checks of their writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "function_fixture.h"

namespace zyn::test {
namespace {

using FunctionProperties = BoardFunctions;

// The read gives one byte per channel, 16 in all. The interrupt channels are 0 and 8 (see
// DIINT_CHANNEL_MAP below).
TEST_F(FunctionProperties, TriggerEdgesSitAtTheInterruptChannels) {
  std::array<std::uint8_t, 16> edges{};
  // The attribute starts at 9, so the check against 1 proves the read wrote it.
  std::uint32_t length = 0, attribute = 9;
  ASSERT_EQ(zyn.property_read(reader_dio, ZYN_PROP_DIINT_TRIG_EDGE, 16, edges.data(), &length, &attribute),
            ZYN_RESULT_OK);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(attribute, 1u);
  std::array<std::uint8_t, 16> expected{};
  expected[0] = expected[8] = 1;  // rising at bring-up
  EXPECT_EQ(edges, expected);

  std::array<std::uint8_t, 16> written{};
  written[0] = 2;
  written[8] = 1;
  // The write still succeeds. Channel 3 reads back as 0.
  written[3] = 9;  // not an interrupt channel: ignored
  ASSERT_EQ(zyn.property_write(dio, ZYN_PROP_DIINT_TRIG_EDGE, 16, written.data(), 0), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_read(reader_dio, ZYN_PROP_DIINT_TRIG_EDGE, 16, edges.data(), &length, nullptr),
            ZYN_RESULT_OK);
  // Only channel 0 changes. Channel 8 keeps the 1 it was written with.
  expected[0] = 2;
  EXPECT_EQ(edges, expected);

  written[0] = 3;
  // 3 is refused on an interrupt channel.
  EXPECT_EQ(zyn.property_write(dio, ZYN_PROP_DIINT_TRIG_EDGE, 16, written.data(), 0), ZYN_RESULT_VALUE_NOT_ALLOWED);
  // A write shorter than the property's 16 bytes is refused.
  EXPECT_EQ(zyn.property_write(dio, ZYN_PROP_DIINT_TRIG_EDGE, 15, expected.data(), 0), ZYN_RESULT_BUFFER_TOO_SMALL);
  std::array<std::uint8_t, 8> half{};
  // A short read still reports the needed length of 16 and fills the bytes that fit, as half[0] ==
  // 2 shows.
  EXPECT_EQ(zyn.property_read(reader_dio, ZYN_PROP_DIINT_TRIG_EDGE, 8, half.data(), &length, nullptr),
            ZYN_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(half[0], 2);
  // The stored copy is untouched by board writes and separate from them.
  ASSERT_EQ(zyn.property_read_stored(reader_dio, ZYN_PROP_DIINT_TRIG_EDGE, 16, edges.data(), &length),
            ZYN_RESULT_OK);
  std::array<std::uint8_t, 16> published{};
  published[0] = published[8] = 1;
  EXPECT_EQ(edges, published);
  ASSERT_EQ(zyn.property_write_stored(dio, ZYN_PROP_DIINT_TRIG_EDGE, 16, expected.data()), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_read_stored(reader_dio, ZYN_PROP_DIINT_TRIG_EDGE, 16, edges.data(), &length),
            ZYN_RESULT_OK);
  EXPECT_EQ(edges, expected);
}

TEST_F(FunctionProperties, ChannelEnablesArePackedIntoPortMasks) {
  std::array<std::uint8_t, 16> channels{};
  channels[1] = 1;
  channels[7] = 5;  // any non-zero byte enables its channel
  channels[9] = 1;
  ASSERT_EQ(zyn.property_write(dio, ZYN_PROP_DI_COS_CH_ENABLED, 16, channels.data(), 0), ZYN_RESULT_OK);
  std::array<std::uint8_t, 16> back{};
  std::uint32_t length = 0;
  ASSERT_EQ(zyn.property_read(reader_dio, ZYN_PROP_DI_COS_CH_ENABLED, 16, back.data(), &length, nullptr),
            ZYN_RESULT_OK);
  channels[7] = 1;
  EXPECT_EQ(back, channels);
  // The stored write goes to the pattern-match enables, a different property from the COS one
  // above.
  ASSERT_EQ(zyn.property_write_stored(dio, ZYN_PROP_DI_PM_CH_ENABLED, 16, channels.data()), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_read_stored(reader_dio, ZYN_PROP_DI_PM_CH_ENABLED, 16, back.data(), &length),
            ZYN_RESULT_OK);
  EXPECT_EQ(back, channels);
  // The board's current pattern-match enables stay all zero, because only the stored copy was
  // written.
  ASSERT_EQ(zyn.property_read(reader_dio, ZYN_PROP_DI_PM_CH_ENABLED, 16, back.data(), &length, nullptr),
            ZYN_RESULT_OK);
  EXPECT_EQ(back, (std::array<std::uint8_t, 16>{})) << "a stored write leaves the board as it was";
}

// Each case names the reader-side handle to use through a member pointer. Its writes go to the
// matching control handle.
TEST_F(FunctionProperties, ConstantListsAnswerBothReadModesAndRefuseWrites) {
  struct Case {
    ZynHandle FunctionProperties::*handle;
    uint32_t id;
    std::vector<std::uint8_t> value;
  };
  // Copies the 32-bit integers into bytes in host order: words({12, 268}) gives 8 bytes.
  const auto words = [](std::initializer_list<std::int32_t> list) {
    std::vector<std::uint8_t> bytes(list.size() * 4);
    std::memcpy(bytes.data(), std::data(list), bytes.size());
    return bytes;
  };
  const Case cases[] = {
      {&FunctionProperties::reader_dio, ZYN_PROP_CHANNEL_NUMBER_MAX, words({15})},
      {&FunctionProperties::reader_dio, ZYN_PROP_DIO_FIXED_BYTES, {2, 0}},
      {&FunctionProperties::reader_dio, ZYN_PROP_DIINT_CHANNEL_MAP, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {&FunctionProperties::reader_dio, ZYN_PROP_DI_SNAP_EVENT_IDS, words({12, 268})},
      {&FunctionProperties::reader_counter, ZYN_PROP_CHANNEL_NUMBER_MAX, words({1})},
      {&FunctionProperties::reader_counter, ZYN_PROP_CNTR_FUNCTIONS_CH1, words({2, 5, 6})},
      {&FunctionProperties::reader_counter, ZYN_PROP_CNTR_EC_GATE_ENABLED_CHOICES, words({1, 1})},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> current(c.value.size()), stored(c.value.size());
    std::uint32_t length = 0;
    EXPECT_EQ(zyn.property_read(this->*c.handle, c.id, static_cast<uint32_t>(current.size()), current.data(), &length,
                                nullptr),
              ZYN_RESULT_OK)
        << c.id;
    EXPECT_EQ(zyn.property_read_stored(this->*c.handle, c.id, static_cast<uint32_t>(stored.size()), stored.data(),
                                       &length),
              ZYN_RESULT_OK)
        << c.id;
    EXPECT_EQ(current, c.value) << c.id;
    EXPECT_EQ(stored, c.value) << c.id;
    // The DIO value is written through `dio` and the counter value through `counter`, so READ_ONLY
    // cannot be caused by a missing control access.
    EXPECT_EQ(zyn.property_write(this->*c.handle == reader_dio ? dio : counter, c.id,
                                 static_cast<uint32_t>(c.value.size()), c.value.data(), 0),
              ZYN_RESULT_PROPERTY_READ_ONLY)
        << c.id;
  }
  std::uint32_t length = 0;
  // `length` serves as a 4-byte buffer and as the length out. Neither is used, because the ID is
  // refused on the DIO function.
  EXPECT_EQ(zyn.property_read(reader_dio, ZYN_PROP_DEVICE_NUMBER, 4, &length, &length, nullptr),
            ZYN_RESULT_PROPERTY_NOT_SUPPORTED);
  EXPECT_EQ(zyn.property_read(reader_counter, 284, 4, &length, &length, nullptr), ZYN_RESULT_PROPERTY_NOT_SUPPORTED);
}

// The stored ticks are reported in seconds at 5e-8 s per tick: 20 ticks give 1e-6 s and 400 ticks
// give 2e-5 s. The board's current value of 160 ticks gives 8e-6 s.
TEST_F(FunctionProperties, PulseOutputPeriodsAreStoredTicksInSeconds) {
  const std::array<std::uint32_t, 2> ticks{20, 400};
  store_setting(u"CntrPoHiPeriod", std::as_bytes(std::span(ticks)));
  std::array<double, 2> seconds{};
  std::uint32_t length = 0, attribute = 0;
  // 16 bytes hold the two doubles.
  ASSERT_EQ(zyn.property_read_stored(reader_counter, ZYN_PROP_CNTR_PO_HI_PERIOD, 16, seconds.data(), &length),
            ZYN_RESULT_OK);
  EXPECT_EQ(length, 16u);
  EXPECT_DOUBLE_EQ(seconds[0], 1e-6);
  EXPECT_DOUBLE_EQ(seconds[1], 2e-5);
  ASSERT_EQ(zyn.property_read(reader_counter, ZYN_PROP_CNTR_PO_HI_PERIOD, 16, seconds.data(), &length, &attribute),
            ZYN_RESULT_OK);
  EXPECT_DOUBLE_EQ(seconds[0], 160 * 5e-8) << "the current value is the board's";
  EXPECT_EQ(attribute, 3u);
  EXPECT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_PO_HI_PERIOD, 16, seconds.data(), 0),
            ZYN_RESULT_PROPERTY_READ_ONLY);
}

// The period ranges are two words and two doubles: a short buffer receives
// whole 8-byte elements only, never half a double.
TEST_F(FunctionProperties, PeriodRangesAreCopiedInWholeDoubles) {
  // Each case gives a buffer capacity, the number of bytes that must arrive, and the expected
  // result.
  struct Case {
    uint32_t capacity;
    std::size_t copied;
    ZynResult expected;
  };
  // The 24 bytes are sent in 8-byte units: the two words together, then each double. Capacity 4
  // gets nothing, 12 gets the words (8), 20 gets the words plus one double (16), and 24 or more
  // gets all 24.
  const Case cases[] = {
      {4, 0, ZYN_RESULT_BUFFER_TOO_SMALL},
      {12, 8, ZYN_RESULT_BUFFER_TOO_SMALL},
      {20, 16, ZYN_RESULT_BUFFER_TOO_SMALL},
      {24, 24, ZYN_RESULT_OK},
      {32, 24, ZYN_RESULT_OK},
  };
  // Two 4-byte words and two doubles make 24 bytes with no padding, matching the property's
  // length.
  struct Range {
    std::int32_t first;
    std::int32_t second;
    double shortest;
    double longest;
  };
  const Range expected{5, 0, 1e-7, 214.74836475};
  std::array<std::uint8_t, 32> whole{};
  std::memcpy(whole.data(), &expected, sizeof expected);
  for (const uint32_t id : {ZYN_PROP_CNTR_PO_HI_PERIOD_RANGE, ZYN_PROP_CNTR_PO_LO_PERIOD_RANGE}) {
    for (const Case& c : cases) {
      std::array<std::uint8_t, 32> buffer;
      // Any byte still 0xEE after the read was not written.
      buffer.fill(0xEE);
      std::uint32_t length = 0;
      EXPECT_EQ(zyn.property_read(reader_counter, id, c.capacity, buffer.data(), &length, nullptr), c.expected)
          << id << " " << c.capacity;
      // The needed length is reported in every case, whether or not the buffer is large enough.
      EXPECT_EQ(length, 24u);
      for (std::size_t i = 0; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], i < c.copied ? whole[i] : 0xEE) << id << " capacity " << c.capacity << " byte " << i;
    }
  }
}

TEST_F(FunctionProperties, CounterSettingsAreCheckedAndNormalised) {
  const std::array<std::uint32_t, 2> enables{5, 0};
  // The non-zero 5 is normalised to 1 on the board.
  ASSERT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_EC_GATE_ENABLED, 8, enables.data(), 1), ZYN_RESULT_OK);
  std::array<std::uint32_t, 2> back{};
  std::uint32_t length = 0;
  ASSERT_EQ(zyn.property_read(reader_counter, ZYN_PROP_CNTR_EC_GATE_ENABLED, 8, back.data(), &length, nullptr),
            ZYN_RESULT_OK);
  EXPECT_EQ(back, (std::array<std::uint32_t, 2>{1, 0}));

  const std::array<std::uint32_t, 2> polarity{1, 2};
  for (const uint32_t id : {ZYN_PROP_CNTR_EC_CLK_POLARITY, ZYN_PROP_CNTR_EC_GATE_POLARITY,
                            ZYN_PROP_CNTR_PO_GATE_POLARITY}) {
    // Polarity 2 is refused by both the board write and the stored write.
    EXPECT_EQ(zyn.property_write(counter, id, 8, polarity.data(), 0), ZYN_RESULT_VALUE_NOT_ALLOWED) << id;
    EXPECT_EQ(zyn.property_write_stored(counter, id, 8, polarity.data()), ZYN_RESULT_VALUE_NOT_ALLOWED) << id;
  }
  const std::array<std::uint32_t, 2> negative{0, 0};
  // 7 bytes are one short of the two 4-byte words.
  EXPECT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, 7, negative.data(), 0),
            ZYN_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(zyn.property_write(reader_counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, 8, negative.data(), 0),
            ZYN_RESULT_NO_CONTROL_ACCESS);
  // The write goes only to the stored copy, so the board keeps {1, 1} until the reset below.
  ASSERT_EQ(zyn.property_write_stored(counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, 8, negative.data()), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_read(reader_counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, 8, back.data(), &length, nullptr),
            ZYN_RESULT_OK);
  EXPECT_EQ(back, (std::array<std::uint32_t, 2>{1, 1})) << "a stored write leaves the board as it was";
  // A reset with reload brings the stored polarity to the board.
  EXPECT_EQ(zyn.reset(controller, 1), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_read(reader_counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, 8, back.data(), &length, nullptr),
            ZYN_RESULT_OK);
  EXPECT_EQ(back, negative);
}

}  // namespace
}  // namespace zyn::test
