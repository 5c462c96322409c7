#pragma once
// Counter property arrays of the shared block: 23 arrays of 16 u32 at
// 0x70C..0xCCB, element n belonging to counter n. Each array is addressed by a
// property identifier (the one the library sends with
// IOCTL_COUNTER_SET_PROPERTY); some carry a stored setting in the board's
// registry key. Before the stored values are loaded, bring-up writes each
// array's initial value into all 16 elements.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/shared_block.h"

namespace zyn {

using CounterPropertyId = std::uint32_t;

inline constexpr CounterPropertyId kCntrPropClkFilterValue = 122;
inline constexpr CounterPropertyId kCntrPropClkFilterEnabled = 123;
inline constexpr CounterPropertyId kCntrPropTimerPeriod = 284;
inline constexpr CounterPropertyId kCntrPropPoHiPeriod = 285;
inline constexpr CounterPropertyId kCntrPropPoLoPeriod = 286;
inline constexpr CounterPropertyId kCntrPropEcClkPolarity = 290;
inline constexpr CounterPropertyId kCntrPropEcGatePolarity = 291;
inline constexpr CounterPropertyId kCntrPropEcGateEnabled = 292;
inline constexpr CounterPropertyId kCntrPropPoGateEnabled = 311;
inline constexpr CounterPropertyId kCntrPropPoGatePolarity = 312;
inline constexpr CounterPropertyId kCntrPropPoOutSigType = 336;

inline constexpr std::size_t kCounterPropertyArraysOffset = 0x70C;
inline constexpr std::size_t kCounterPropertyArrayBytes = sizeof(CounterPropertyArray);

struct CounterProperty {
  std::optional<CounterPropertyId> identifier;  // none for the reserved array
  std::size_t offset;                           // block offset of the array
  std::optional<std::string_view> stored_name;  // registry value name, if stored
  std::uint32_t initial;                        // bring-up value of element 0
  bool plus_counter;                            // element n gets initial + n

  constexpr std::uint32_t bring_up_value(std::size_t counter) const {
    return plus_counter ? initial + static_cast<std::uint32_t>(counter) : initial;
  }
  constexpr std::size_t array_index() const {
    return (offset - kCounterPropertyArraysOffset) / kCounterPropertyArrayBytes;
  }
};

inline constexpr std::array<CounterProperty, kCounterPropertyArrayCount> kCounterProperties{{
    {kCntrPropClkFilterEnabled, 0x70C, "CntrCntrClkFilterEnabled", 0, false},
    {kCntrPropClkFilterValue, 0x74C, "CntrCntrClkFilterValue", 0, false},
    {kCntrPropEcClkPolarity, 0x78C, "CntrEcClkPolarity", 1, false},
    {kCntrPropEcGatePolarity, 0x7CC, "CntrEcGatePolarity", 1, false},
    {kCntrPropEcGateEnabled, 0x80C, "CntrEcGateEnabled", 0, false},
    {281, 0x84C, std::nullopt, 631, true},
    {282, 0x88C, std::nullopt, 639, true},
    {283, 0x8CC, std::nullopt, 1000, false},
    {296, 0x90C, std::nullopt, 1, false},
    {297, 0x94C, std::nullopt, 1, false},
    {298, 0x98C, std::nullopt, 3, false},
    {kCntrPropTimerPeriod, 0x9CC, std::nullopt, 4000000000u, false},
    {304, 0xA0C, std::nullopt, 1, false},
    {303, 0xA4C, std::nullopt, 0, false},
    {305, 0xA8C, std::nullopt, 3, false},
    {232, 0xACC, std::nullopt, 0, false},
    {231, 0xB0C, std::nullopt, 0, false},
    {std::nullopt, 0xB4C, std::nullopt, 0, false},
    {kCntrPropPoHiPeriod, 0xB8C, "CntrPoHiPeriod", 160, false},
    {kCntrPropPoLoPeriod, 0xBCC, "CntrPoLoPeriod", 40, false},
    {kCntrPropPoGatePolarity, 0xC0C, "CntrPoGatePolarity", 0, false},
    {kCntrPropPoGateEnabled, 0xC4C, "CntrPoGateEnabled", 0, false},
    {kCntrPropPoOutSigType, 0xC8C, "CntrPoOutSigType", 3, false},
}};

// The table lists the arrays in block order, one after the other.
constexpr bool counter_properties_in_block_order() {
  for (std::size_t i = 0; i < kCounterProperties.size(); ++i)
    if (kCounterProperties[i].offset != kCounterPropertyArraysOffset + i * kCounterPropertyArrayBytes) return false;
  return true;
}
static_assert(counter_properties_in_block_order());
static_assert(offsetof(DEVICE_SHARED_DATA, CntrPropertyArrays) == kCounterPropertyArraysOffset);

// The property with this identifier; none when the driver does not store it.
constexpr std::optional<CounterProperty> find_counter_property(CounterPropertyId identifier) {
  for (const CounterProperty& property : kCounterProperties)
    if (property.identifier == identifier) return property;
  return std::nullopt;
}

constexpr CounterPropertyArray& counter_property_array(DEVICE_SHARED_DATA& block, const CounterProperty& property) {
  return block.CntrPropertyArrays[property.array_index()];
}
constexpr const CounterPropertyArray& counter_property_array(const DEVICE_SHARED_DATA& block,
                                                             const CounterProperty& property) {
  return block.CntrPropertyArrays[property.array_index()];
}

}  // namespace zyn
