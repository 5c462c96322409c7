#pragma once
// The values of a board's device key that clients may change through the
// driver (IOCTL_REG_VALUE_WRITE): the stored settings and the description.
// Each row gives the value's registry type and the most bytes it is stored
// with. The library reads every value into a zero-filled buffer of that
// length and never writes more; the driver refuses a write of another type or
// a longer one. A shorter value is fine: the driver's loader overwrites only
// its own length of the block field.
//
// "DoPortInitState" holds one byte per DO port: its length is the board's
// DoPortCount, at most the row's 16. "DeviceDesc" is a UTF-16 text with its
// terminating zero, at most 64 characters.
//
// Value names are compared as the registry compares them: ASCII letters
// without regard to case.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/counter_property_arrays.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"

namespace zyn {

// How a value's stored length is bounded.
enum class StoredBound : std::uint8_t {
  Row,      // by the row's length
  DoPorts,  // by the board's DO port count, at most the row's length
};

struct StoredValue {
  std::u16string_view name;
  std::uint32_t type;    // kRegValueBinary or kRegValueString
  std::uint32_t length;  // the most bytes of the value
  StoredBound bound;

  // The most bytes of the value on a board with `do_ports` DO ports.
  constexpr std::uint32_t length_on(std::uint32_t do_ports) const {
    return bound == StoredBound::DoPorts ? std::min(do_ports, length) : length;
  }
};

inline constexpr std::uint32_t kStoredPortBytes = kArrayCapacity;
inline constexpr std::uint32_t kStoredCounterBytes = sizeof(CounterPropertyArray);
inline constexpr std::uint32_t kStoredDescriptionBytes = 64 * sizeof(char16_t);

inline constexpr std::array<StoredValue, 19> kStoredValues{{
    {u"DiintTrigEdge", kRegValueBinary, kStoredPortBytes, StoredBound::Row},
    {u"DiCosChEnabled", kRegValueBinary, kStoredPortBytes, StoredBound::Row},
    {u"DiPmChEnabled", kRegValueBinary, kStoredPortBytes, StoredBound::Row},
    {u"DiPmPortsVal", kRegValueBinary, kStoredPortBytes, StoredBound::Row},
    {u"DiFltChEnabled", kRegValueBinary, kStoredPortBytes, StoredBound::Row},
    {u"DiFltBlkIntvl", kRegValueBinary, sizeof(std::uint32_t), StoredBound::Row},
    {u"DoPortInitState", kRegValueBinary, kStoredPortBytes, StoredBound::DoPorts},
    {u"DiInversePorts", kRegValueBinary, kStoredPortBytes, StoredBound::Row},
    {u"CntrCntrClkFilterEnabled", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrCntrClkFilterValue", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrEcClkPolarity", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrEcGatePolarity", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrEcGateEnabled", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrPoHiPeriod", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrPoLoPeriod", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrPoGatePolarity", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrPoGateEnabled", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"CntrPoOutSigType", kRegValueBinary, kStoredCounterBytes, StoredBound::Row},
    {u"DeviceDesc", kRegValueString, kStoredDescriptionBytes, StoredBound::Row},
}};

// The longest stored value of the table.
inline constexpr std::uint32_t kStoredValueMaxBytes =
    std::ranges::max(kStoredValues, {}, &StoredValue::length).length;

constexpr char16_t fold_value_name(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

constexpr bool same_value_name(std::u16string_view a, std::u16string_view b) {
  return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return fold_value_name(x) == fold_value_name(y); });
}

// The index of a value name's row; kStoredValues.size() when clients may not
// change the value. (An index rather than a pointer keeps every use a constant
// expression under the sanitizers as well.)
constexpr std::size_t stored_value_index(std::u16string_view name) {
  for (std::size_t i = 0; i < kStoredValues.size(); ++i)
    if (same_value_name(kStoredValues[i].name, name)) return i;
  return kStoredValues.size();
}

// The row of a value name; null when clients may not change the value.
inline const StoredValue* find_stored_value(std::u16string_view name) {
  const std::size_t index = stored_value_index(name);
  return index == kStoredValues.size() ? nullptr : &kStoredValues[index];
}

// Every counter property array with a stored setting has its row, of the array's length.
constexpr bool counter_settings_listed() {
  for (const CounterProperty& property : kCounterProperties) {
    if (!property.stored_name) continue;
    const std::string_view narrow = *property.stored_name;
    bool listed = false;
    for (const StoredValue& row : kStoredValues) {
      const bool named = std::ranges::equal(row.name, narrow, [](char16_t w, char n) { return w == static_cast<char16_t>(n); });
      listed = listed || (named && row.length == kCounterPropertyArrayBytes);
    }
    if (!listed) return false;
  }
  return true;
}
static_assert(counter_settings_listed());

static_assert(stored_value_index(u"diinttrigedge") == 0);
static_assert(kStoredValues[stored_value_index(u"DEVICEDESC")].type == kRegValueString);
static_assert(stored_value_index(u"DriverName") == kStoredValues.size());
static_assert(kStoredValues[stored_value_index(u"DoPortInitState")].length_on(1) == 1);
static_assert(kStoredValueMaxBytes == kStoredDescriptionBytes);

}  // namespace zyn
