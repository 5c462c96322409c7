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

#include "common/counter_property_arrays.h"
#include "wnt_dll/counter_function.h"
#include "wnt_dll/stored_values.h"

namespace zyn::dll {
namespace {

using Row = PropertyRow<CounterFunction>;
using ChannelWords = std::array<std::uint32_t, kArrayCapacity>;

constexpr std::uint32_t kAttrPlain = 0;
constexpr std::uint32_t kAttrSetting = 1;
constexpr std::uint32_t kAttrNumber = 2;
constexpr std::uint32_t kAttrPeriod = 3;

// A pulse-output period word counts ticks of 50 ns.
constexpr double kPeriodTickSeconds = 5e-8;

bool has_channels(const CounterFunction& counter) { return counter.channel_count() != 0; }

template <class T, std::size_t N>
ResultCode constant(PropertyCall& call, const std::array<T, N>& value) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  return copy_out_elements(call, std::span<const T>(value));
}

// How the channel words of a setting are checked or normalised when written.
enum class WordRule : std::uint8_t { AnyWord, OneOrZero, NonZeroIsOne };

// A setting kept as one word per channel, with its stored copy.
struct ChannelSetting {
  CounterPropertyId id;
  const StoredValue* stored;
  WordRule rule;
};

constexpr std::array<ChannelSetting, 7> kChannelSettings{{
    {kCntrPropPoHiPeriod, &stored_value(u"CntrPoHiPeriod"), WordRule::AnyWord},
    {kCntrPropPoLoPeriod, &stored_value(u"CntrPoLoPeriod"), WordRule::AnyWord},
    {kCntrPropEcClkPolarity, &stored_value(u"CntrEcClkPolarity"), WordRule::OneOrZero},
    {kCntrPropEcGatePolarity, &stored_value(u"CntrEcGatePolarity"), WordRule::OneOrZero},
    {kCntrPropEcGateEnabled, &stored_value(u"CntrEcGateEnabled"), WordRule::NonZeroIsOne},
    {kCntrPropPoGateEnabled, &stored_value(u"CntrPoGateEnabled"), WordRule::NonZeroIsOne},
    {kCntrPropPoGatePolarity, &stored_value(u"CntrPoGatePolarity"), WordRule::OneOrZero},
}};

// The index of an identifier's setting; kChannelSettings.size() for none.
constexpr std::size_t channel_setting_index(PropertyId id) {
  for (std::size_t i = 0; i < kChannelSettings.size(); ++i)
    if (kChannelSettings[i].id == id) return i;
  return kChannelSettings.size();
}

template <CounterPropertyId Id>
constexpr const ChannelSetting& channel_setting_of() {
  static_assert(channel_setting_index(Id) < kChannelSettings.size());
  return kChannelSettings[channel_setting_index(Id)];
}

// The stored copy of a setting (read whole, zeros where nothing is stored), or
// its array in the shared block.
ChannelWords setting_words(CounterFunction& counter, const ChannelSetting& setting, bool stored) {
  ChannelWords words{};
  if (stored) {
    read_stored_value(counter.channel(), *setting.stored, std::as_writable_bytes(std::span(words)));
  } else if (const auto property = find_counter_property(setting.id)) {
    const CounterPropertyArray& current = counter_property_array(counter.block(), *property);
    std::copy(current.begin(), current.end(), words.begin());
  }
  return words;
}

// Checks or normalises written words; false when a word is not allowed.
bool follow_rule(WordRule rule, std::span<std::uint32_t> words) {
  for (std::uint32_t& word : words) {
    if (rule == WordRule::NonZeroIsOne) word = word != 0 ? 1 : 0;
    if (rule == WordRule::OneOrZero && word != 0 && word != 1) return false;
  }
  return true;
}

// Sends words of channels [start, start + count) with the counter property request.
ResultCode send_setting(CounterFunction& counter, CounterPropertyId id, std::uint32_t start,
                        std::span<const std::uint32_t> words) {
  CounterSetPropertyInput input{id, start, static_cast<std::uint32_t>(words.size()), {}};
  std::ranges::copy(words, input.Values.begin());
  const std::size_t request_length = offsetof(CounterSetPropertyInput, Values) + words.size_bytes();
  return counter.channel().send(IOCTL_COUNTER_SET_PROPERTY, bytes_of(input).first(request_length));
}

// Constant rows --------------------------------------------------------------------

ResultCode resolution(CounterFunction&, PropertyCall& call) { return constant(call, std::array<std::int32_t, 1>{32}); }

ResultCode channel_number_max(CounterFunction& counter, PropertyCall& call) {
  return constant(call, std::array<std::int32_t, 1>{static_cast<std::int32_t>(counter.channel_count()) - 1});
}

ResultCode functions_of_channel(CounterFunction&, PropertyCall& call) {
  return constant(call, std::array<std::int32_t, 3>{static_cast<std::int32_t>(kCounterEventCounting),
                                                    static_cast<std::int32_t>(kCounterFrequency),
                                                    static_cast<std::int32_t>(kCounterPulseWidth)});
}

ResultCode fixed_zero(CounterFunction&, PropertyCall& call) { return constant(call, std::array<std::int32_t, 1>{0}); }

ResultCode polarity_choices(CounterFunction&, PropertyCall& call) {
  return constant(call, std::array<std::int32_t, 2>{1, 0});
}

ResultCode enable_choices(CounterFunction&, PropertyCall& call) {
  return constant(call, std::array<std::int32_t, 2>{1, 1});
}

// The shortest and longest pulse-output period in seconds.
struct PeriodRange {
  std::int32_t first;
  std::int32_t second;
  double shortest;
  double longest;
};
static_assert(sizeof(PeriodRange) == 24);
static_assert(offsetof(PeriodRange, shortest) == 8);
static_assert(offsetof(PeriodRange, longest) == 16);

ResultCode period_range(CounterFunction&, PropertyCall& call) {
  static constexpr PeriodRange kRange{5, 0, 1e-7, 214.74836475};
  if (!call.is_read()) return ResultPropertyReadOnly;
  // Whole doubles only: the two leading words make up one 8-byte element.
  return copy_out(call, bytes_of(kRange), sizeof(double));
}

// Settings -------------------------------------------------------------------------

// 285, 286: pulse-output periods, kept in ticks, shown in seconds.
template <CounterPropertyId Id>
ResultCode pulse_period(CounterFunction& counter, PropertyCall& call) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  const ChannelWords ticks = setting_words(counter, channel_setting_of<Id>(), call.uses_stored_copy());
  std::array<double, kArrayCapacity> seconds{};
  std::ranges::transform(ticks, seconds.begin(), [](std::uint32_t t) { return t * kPeriodTickSeconds; });
  return copy_out_elements(call, std::span<const double>(seconds).first(counter.channel_count()));
}

// 290, 291, 292, 311, 312: one word per channel, written to the board with the
// counter property request or to the stored copy.
template <CounterPropertyId Id>
ResultCode channel_setting(CounterFunction& counter, PropertyCall& call) {
  const ChannelSetting& setting = channel_setting_of<Id>();
  const std::uint32_t channels = counter.channel_count();
  if (call.is_read()) {
    const ChannelWords words = setting_words(counter, setting, call.uses_stored_copy());
    return copy_out_elements(call, std::span<const std::uint32_t>(words).first(channels));
  }
  if (const auto done = check_write(call, counter.has_control(), {.full_length = counter.value_size()})) return *done;
  ChannelWords words{};
  std::memcpy(words.data(), call.buffer, counter.value_size());
  const auto given = std::span(words).first(channels);
  if (!follow_rule(setting.rule, given)) return ResultValueNotAllowed;
  if (call.uses_stored_copy()) return write_stored_value(counter.channel(), *setting.stored, std::as_bytes(given));
  return notify_after_write(counter.channel(), call, send_setting(counter, Id, 0, given));
}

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
    {290, kAttrSetting, nullptr, &channel_setting<290>},
    {291, kAttrSetting, nullptr, &channel_setting<291>},
    {292, kAttrSetting, nullptr, &channel_setting<292>},
    {306, kAttrPlain, nullptr, &enable_choices},
    {307, kAttrPlain, nullptr, &polarity_choices},
    {308, kAttrNumber, nullptr, &period_range},
    {309, kAttrNumber, nullptr, &period_range},
    {311, kAttrSetting, nullptr, &channel_setting<311>},
    {312, kAttrSetting, nullptr, &channel_setting<312>},
}};

}  // namespace

const std::span<const PropertyRow<CounterFunction>> kCounterProperties{kRows};

ResultCode restore_stored_setting(CounterFunction& counter, PropertyId id) {
  const std::size_t index = channel_setting_index(id);
  if (index == kChannelSettings.size()) return ResultPropertyNotSupported;
  const ChannelSetting& setting = kChannelSettings[index];
  ChannelWords words = setting_words(counter, setting, true);
  const auto stored = std::span(words).first(counter.channel_count());
  if (!follow_rule(setting.rule, stored)) return ResultValueNotAllowed;
  return send_setting(counter, id, 0, stored);
}

ResultCode set_timer_periods(CounterFunction& counter, std::uint32_t start, std::span<const std::uint32_t> ticks) {
  const std::uint32_t channels = counter.channel_count();
  const std::size_t before_wrap = std::min<std::size_t>(ticks.size(), channels - start);
  if (const ResultCode result = send_setting(counter, kCntrPropTimerPeriod, start, ticks.first(before_wrap));
      result != ResultOk || before_wrap == ticks.size())
    return result;
  return send_setting(counter, kCntrPropTimerPeriod, 0, ticks.subspan(before_wrap));
}

}  // namespace zyn::dll
