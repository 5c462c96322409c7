// The properties of the counter function (handle kind 6): constant lists of
// what the counters offer, and the counters' settings as one word per channel
// (pulse-output periods as one double in seconds per channel). Settings are
// read from the counter property arrays of the shared block or, with the
// stored bit, from the stored copy; writes go to the board through the driver
// or to the stored copy.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "common/counter_properties.h"
#include "wnt_dll/counter_function.h"
#include "wnt_dll/stored_values.h"

namespace zyn::dll {
namespace {

using Row = PropertyRow<CounterFunction>;
using ChannelWords = std::array<std::uint32_t, kArrayCapacity>;

// Attribute values for the second column of each row in kRows: settings, numbers, periods and
// plain lists each get their own value.
constexpr std::uint32_t kAttrPlain = 0;
constexpr std::uint32_t kAttrSetting = 1;
constexpr std::uint32_t kAttrNumber = 2;
constexpr std::uint32_t kAttrPeriod = 3;

// A pulse-output period word counts ticks of 50 ns.
constexpr double kPeriodTickSeconds = 5e-8;

// Given as the third column of row 26 only. For a counter with no channels, channel_number_max
// would otherwise report 0 - 1 = -1.
bool has_channels(const CounterFunction& counter) { return counter.channel_count() != 0; }

template <class T, std::size_t N>
ResultCode constant(PropertyCall& call, const std::array<T, N>& value) {
  // Every constant row is read-only, so a write is turned away before anything is copied.
  if (!call.is_read()) return ResultPropertyReadOnly;
  return copy_out_elements(call, std::span<const T>(value));
}

// The stored copy of a counter setting, or its array in the shared block.
ChannelWords setting_words(CounterFunction& counter, const PropertyCall& call, CounterPropertyId id,
                           std::u16string_view name) {
  ChannelWords words{};
  if (call.uses_stored_copy()) {
    read_stored_value(counter.channel(), name, std::as_writable_bytes(std::span(words).first(counter.channel_count())));
  } else if (const auto property = find_counter_property(id)) {
    const CounterPropertyArray& current = counter_property_array(counter.block(), *property);
    std::copy(current.begin(), current.end(), words.begin());
  }
  return words;
}

// Constant rows --------------------------------------------------------------------

ResultCode resolution(CounterFunction&, PropertyCall& call) { return constant(call, std::array<std::int32_t, 1>{32}); }

// The highest channel number is one less than the channel count; for example, 4 channels give 3.
ResultCode channel_number_max(CounterFunction& counter, PropertyCall& call) {
  return constant(call, std::array<std::int32_t, 1>{static_cast<std::int32_t>(counter.channel_count()) - 1});
}

ResultCode functions_of_channel(CounterFunction&, PropertyCall& call) {
  // The same three counter functions are listed for rows 174 and 175, as 32-bit integers.
  return constant(call, std::array<std::int32_t, 3>{static_cast<std::int32_t>(kCounterEventCounting),
                                                    static_cast<std::int32_t>(kCounterFrequency),
                                                    static_cast<std::int32_t>(kCounterPulseWidth)});
}

ResultCode fixed_zero(CounterFunction&, PropertyCall& call) { return constant(call, std::array<std::int32_t, 1>{0}); }

// Served for rows 287, 288 and 307.
ResultCode polarity_choices(CounterFunction&, PropertyCall& call) {
  return constant(call, std::array<std::int32_t, 2>{1, 0});
}

// Served for rows 289 and 306; both elements are 1.
ResultCode enable_choices(CounterFunction&, PropertyCall& call) {
  return constant(call, std::array<std::int32_t, 2>{1, 1});
}

// The shortest and longest pulse-output period in seconds.
struct PeriodRange {
  // The two leading 32-bit words fill the first 8 bytes, so the two doubles start on 8-byte
  // boundaries. The asserts below pin that 24-byte layout.
  std::int32_t first;
  std::int32_t second;
  double shortest;
  double longest;
};
static_assert(sizeof(PeriodRange) == 24);
static_assert(offsetof(PeriodRange, shortest) == 8);
static_assert(offsetof(PeriodRange, longest) == 16);

ResultCode period_range(CounterFunction&, PropertyCall& call) {
  // 1e-7 s is two 50 ns ticks. 214.74836475 s is 4294967295 ticks times 5e-8 s, the largest count
  // a 32-bit period word holds.
  static constexpr PeriodRange kRange{5, 0, 1e-7, 214.74836475};
  if (!call.is_read()) return ResultPropertyReadOnly;
  // All 24 bytes of kRange are offered, with 4 bytes passed to copy_out as the element size.
  return copy_out(call, bytes_of(kRange), sizeof(std::int32_t));
}

// Settings -------------------------------------------------------------------------

// 285, 286: pulse-output periods, kept in ticks, shown in seconds.
template <CounterPropertyId Id>
ResultCode pulse_period(CounterFunction& counter, PropertyCall& call) {
  // Periods can only be read through these rows.
  if (!call.is_read()) return ResultPropertyReadOnly;
  // The stored-value name follows Id; only the high and low output periods instantiate this
  // template.
  const ChannelWords ticks =
      setting_words(counter, call, Id, Id == kCntrPropPoHiPeriod ? u"CntrPoHiPeriod" : u"CntrPoLoPeriod");
  std::array<double, kArrayCapacity> seconds{};
  // Each tick word becomes seconds; for example, 20 ticks give 20 × 5e-8 = 1e-6 s. Words past the
  // channel count are converted too, but not reported.
  std::ranges::transform(ticks, seconds.begin(), [](std::uint32_t t) { return t * kPeriodTickSeconds; });
  return copy_out_elements(call, std::span<const double>(seconds).first(counter.channel_count()));
}

// How the written words of a setting are checked or normalised.
enum class WordRule : std::uint8_t { OneOrZero, NonZeroIsOne };

// 290, 291, 292, 311, 312: one word per channel, written to the board with the
// counter property request or to the stored copy.
template <CounterPropertyId Id, WordRule Rule>
ResultCode channel_setting(CounterFunction& counter, PropertyCall& call, std::u16string_view name) {
  // The channel count bounds every read, check and request below, so words past it are never
  // reported, checked or sent.
  const std::uint32_t channels = counter.channel_count();
  if (call.is_read()) {
    const ChannelWords words = setting_words(counter, call, Id, name);
    return copy_out_elements(call, std::span<const std::uint32_t>(words).first(channels));
  }
  // check_write gives a result when the write must stop here, for example without control access
  // or with a length other than value_size; that result is returned as is.
  if (const auto done = check_write(call, counter.has_control(), {.full_length = counter.value_size()})) return *done;
  // The request always starts at channel 0 and covers every channel, so one write replaces the
  // whole setting.
  CounterSetPropertyInput input{Id, 0, channels, {}};
  std::memcpy(input.Values.data(), call.buffer, counter.value_size());
  // Checking runs before anything is stored or sent, so a rejected write changes nothing. Under
  // NonZeroIsOne a written 5 becomes 1 and passes; under OneOrZero a 5 returns
  // ResultValueNotAllowed.
  for (std::uint32_t& word : std::span(input.Values).first(channels)) {
    if (Rule == WordRule::NonZeroIsOne) word = word != 0 ? 1 : 0;
    if (word != 0 && word != 1) return ResultValueNotAllowed;
  }
  const auto words = std::as_bytes(std::span(input.Values).first(channels));
  // With the stored bit, the normalised words go only to the stored copy as a binary value; the
  // board is not told.
  if (call.uses_stored_copy()) return write_stored_value(counter.channel(), name, kRegValueBinary, words);
  // The request is cut to its header plus the channel words; with 4 channels that is the Values
  // offset plus 16 bytes.
  const std::size_t request_length = offsetof(CounterSetPropertyInput, Values) + words.size();
  const ResultCode result = counter.channel().send(IOCTL_COUNTER_SET_PROPERTY, bytes_of(input).first(request_length));
  // notify_after_write receives the driver's result of the send.
  return notify_after_write(counter.channel(), call, result);
}

// Each wrapper binds one counter property, its word rule and its stored-value name, giving the
// plain handler signature that kRows needs.
ResultCode clock_polarity(CounterFunction& counter, PropertyCall& call) {
  return channel_setting<kCntrPropEcClkPolarity, WordRule::OneOrZero>(counter, call, u"CntrEcClkPolarity");
}
ResultCode gate_polarity(CounterFunction& counter, PropertyCall& call) {
  return channel_setting<kCntrPropEcGatePolarity, WordRule::OneOrZero>(counter, call, u"CntrEcGatePolarity");
}
ResultCode gate_enabled(CounterFunction& counter, PropertyCall& call) {
  return channel_setting<kCntrPropEcGateEnabled, WordRule::NonZeroIsOne>(counter, call, u"CntrEcGateEnabled");
}
ResultCode output_gate_enabled(CounterFunction& counter, PropertyCall& call) {
  return channel_setting<kCntrPropPoGateEnabled, WordRule::NonZeroIsOne>(counter, call, u"CntrPoGateEnabled");
}
ResultCode output_gate_polarity(CounterFunction& counter, PropertyCall& call) {
  return channel_setting<kCntrPropPoGatePolarity, WordRule::OneOrZero>(counter, call, u"CntrPoGatePolarity");
}

// Each row gives the property id, attribute, an optional condition and the handler.
constexpr std::array<Row, 19> kRows{{
    {23, kAttrNumber, nullptr, &resolution},
    {26, kAttrNumber, &has_channels, &channel_number_max},
    {174, kAttrPlain, nullptr, &functions_of_channel},
    {175, kAttrPlain, nullptr, &functions_of_channel},
    {213, kAttrPlain, nullptr, &fixed_zero},
    {285, kAttrPeriod, nullptr, &pulse_period<kCntrPropPoHiPeriod>},
    {286, kAttrPeriod, nullptr, &pulse_period<kCntrPropPoLoPeriod>},
    {287, kAttrPlain, nullptr, &polarity_choices},
    {288, kAttrPlain, nullptr, &polarity_choices},
    {289, kAttrPlain, nullptr, &enable_choices},
    {290, kAttrSetting, nullptr, &clock_polarity},
    {291, kAttrSetting, nullptr, &gate_polarity},
    {292, kAttrSetting, nullptr, &gate_enabled},
    {306, kAttrPlain, nullptr, &enable_choices},
    {307, kAttrPlain, nullptr, &polarity_choices},
    {308, kAttrNumber, nullptr, &period_range},
    {309, kAttrNumber, nullptr, &period_range},
    {311, kAttrSetting, nullptr, &output_gate_enabled},
    {312, kAttrSetting, nullptr, &output_gate_polarity},
}};

}  // namespace

// Exposes kRows as the counter function's property table.
const std::span<const PropertyRow<CounterFunction>> kCounterProperties{kRows};

}  // namespace zyn::dll
