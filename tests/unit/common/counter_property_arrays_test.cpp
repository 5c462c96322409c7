// The counter property arrays: identifier, block offset, stored setting and
// bring-up values, and the lookup the driver and library use.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/counter_property_arrays.h"
#include "common/counter_state.h"

namespace zyn {
namespace {

// One expected row: the lookup identifier (none for an array without one), the array's byte offset
// in DEVICE_SHARED_DATA, its stored name if any, and bring-up values of elements 0 and 15.
struct PropertyCase {
  std::optional<CounterPropertyId> identifier;
  std::size_t offset;
  std::optional<std::string_view> stored_name;
  std::uint32_t counter0;   // bring-up value of element 0
  std::uint32_t counter15;  // bring-up value of element 15
};

// Where element 15 differs from element 0, the values grow by one per counter, e.g. 631 for
// counter 0 and 646 for counter 15.
constexpr std::array<PropertyCase, 23> kExpected{{
    {122, 0x74C, "CntrCntrClkFilterValue", 0, 0},
    {123, 0x70C, "CntrCntrClkFilterEnabled", 0, 0},
    {231, 0xB0C, std::nullopt, 0, 0},
    {232, 0xACC, std::nullopt, 0, 0},
    {281, 0x84C, std::nullopt, 631, 646},
    {282, 0x88C, std::nullopt, 639, 654},
    {283, 0x8CC, std::nullopt, 1000, 1000},
    {284, 0x9CC, std::nullopt, 4000000000u, 4000000000u},
    {285, 0xB8C, "CntrPoHiPeriod", 160, 160},
    {286, 0xBCC, "CntrPoLoPeriod", 40, 40},
    {290, 0x78C, "CntrEcClkPolarity", 1, 1},
    {291, 0x7CC, "CntrEcGatePolarity", 1, 1},
    {292, 0x80C, "CntrEcGateEnabled", 0, 0},
    {296, 0x90C, std::nullopt, 1, 1},
    {297, 0x94C, std::nullopt, 1, 1},
    {298, 0x98C, std::nullopt, 3, 3},
    {303, 0xA4C, std::nullopt, 0, 0},
    {304, 0xA0C, std::nullopt, 1, 1},
    {305, 0xA8C, std::nullopt, 3, 3},
    {311, 0xC4C, "CntrPoGateEnabled", 0, 0},
    {312, 0xC0C, "CntrPoGatePolarity", 0, 0},
    {336, 0xC8C, "CntrPoOutSigType", 3, 3},
    {std::nullopt, 0xB4C, std::nullopt, 0, 0},
}};

// Bytes `field` lies past the start of `block`, found by subtracting the two addresses as byte
// pointers.
std::size_t offset_in(const DEVICE_SHARED_DATA& block, const void* field) {
  return static_cast<std::size_t>(static_cast<const unsigned char*>(field) -
                                  reinterpret_cast<const unsigned char*>(&block));
}

TEST(CounterProperties, EveryArrayHasItsIdentifierOffsetNameAndBringUpValues) {
  DEVICE_SHARED_DATA block{};
  for (const PropertyCase& expected : kExpected) {
    SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << expected.offset);
    const CounterProperty* property = nullptr;
    // Matches by offset rather than identifier, so the final row without an identifier is checked
    // too.
    for (const CounterProperty& candidate : kCounterProperties)
      if (candidate.offset == expected.offset) property = &candidate;
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->identifier, expected.identifier);
    EXPECT_EQ(property->stored_name, expected.stored_name);
    EXPECT_EQ(property->bring_up_value(0), expected.counter0);
    EXPECT_EQ(property->bring_up_value(15), expected.counter15);
    // The array returned for this block must start exactly at the row's offset.
    EXPECT_EQ(offset_in(block, counter_property_array(block, *property).data()), expected.offset);
    // Only rows with an identifier are looked up, and the lookup must land on the same offset.
    if (expected.identifier) {
      const auto found = find_counter_property(*expected.identifier);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->offset, expected.offset);
    }
  }
}

TEST(CounterProperties, PerCounterValuesCountUpWithTheCounter) {
  const auto period_low = find_counter_property(281);
  ASSERT_TRUE(period_low.has_value());
  // Counter 1 gets 631 + 1 = 632; for 282, counter 2 gets 639 + 2 = 641.
  EXPECT_EQ(period_low->bring_up_value(1), 632u);
  EXPECT_EQ(find_counter_property(282)->bring_up_value(2), 641u);
}

TEST(CounterProperties, IdentifiersTheDriverDoesNotStoreAreUnknown) {
  // Neighbours of stored identifiers, such as 121 and 124 around 122 and 123, plus 0 and the
  // largest 32-bit value, find nothing.
  for (CounterPropertyId identifier : {0u, 1u, 121u, 124u, 230u, 287u, 289u, 293u, 310u, 335u, 337u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(find_counter_property(identifier).has_value()) << identifier;
  }
}

TEST(CounterState, RunningBitsOfTheFunctionsTheDriverRuns) {
  struct Case {
    CounterFunction function;
    std::optional<std::uint32_t> bit;
  };
  // Functions 0, the generic one, 3 and 7 have no running bit; 2, 4, 5 and 6 map to 0x01, 0x04,
  // 0x08 and 0x10.
  for (const Case& c : {Case{0, std::nullopt}, Case{kCounterGeneric, std::nullopt}, Case{2, 0x01u},
                        Case{3, std::nullopt}, Case{4, 0x04u}, Case{5, 0x08u}, Case{6, 0x10u},
                        Case{7, std::nullopt}}) {
    EXPECT_EQ(running_bit(c.function), c.bit) << c.function;
  }
  // kRunningExclusive holds the timer-pulse bit and none of the event-count, frequency and PWM-in
  // bits.
  EXPECT_EQ(kRunningExclusive & kRunningTimerPulse, kRunningTimerPulse);
  EXPECT_EQ(kRunningExclusive & (kRunningEventCount | kRunningFrequency | kRunningPwmIn), 0u);
}

}  // namespace
}  // namespace zyn
