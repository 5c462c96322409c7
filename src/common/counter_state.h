#pragma once
// Run state of one counter channel, 16 bytes per counter in the shared block:
// the function code of the last start and the set of functions now running.
// A reset clears all 16 bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace zyn {

using CounterFunction = std::uint32_t;

inline constexpr CounterFunction kCounterGeneric = 1;  // offered by the library, refused by the driver
inline constexpr CounterFunction kCounterEventCount = 2;
inline constexpr CounterFunction kCounterTimerPulse = 4;
inline constexpr CounterFunction kCounterFrequency = 5;
inline constexpr CounterFunction kCounterPwmIn = 6;

// Bits of CntrState::RunningSet.
inline constexpr std::uint32_t kRunningEventCount = 0x01;
inline constexpr std::uint32_t kRunningTimerPulse = 0x04;
inline constexpr std::uint32_t kRunningFrequency = 0x08;
inline constexpr std::uint32_t kRunningPwmIn = 0x10;
// Functions that tolerate no other function on the same counter. 0x02 and 0x20
// are never set by this board but keep their exclusive meaning.
inline constexpr std::uint32_t kRunningExclusive = 0x26;

struct CntrState {
  std::uint32_t Function;    // code of the last start, 0 after reset
  std::uint32_t Unused4;     // always 0
  std::uint32_t Unused8;     // always 0
  std::uint32_t RunningSet;  // kRunning... bits
};

static_assert(sizeof(CntrState) == 16);
static_assert(offsetof(CntrState, Function) == 0);
static_assert(offsetof(CntrState, Unused4) == 4);
static_assert(offsetof(CntrState, Unused8) == 8);
static_assert(offsetof(CntrState, RunningSet) == 12);
static_assert(std::is_trivially_copyable_v<CntrState> && std::is_standard_layout_v<CntrState>);

// The running-set bit of a function the driver runs; none for any other code.
constexpr std::optional<std::uint32_t> running_bit(CounterFunction function) {
  switch (function) {
    case kCounterEventCount: return kRunningEventCount;
    case kCounterTimerPulse: return kRunningTimerPulse;
    case kCounterFrequency: return kRunningFrequency;
    case kCounterPwmIn: return kRunningPwmIn;
    default: return std::nullopt;
  }
}

}  // namespace zyn
