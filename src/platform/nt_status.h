#pragma once
// Completion statuses of the kernel side, with the numeric values callers and
// stored data rely on. A status with the customer bit set (every 0xE000xxxx
// result code of the board) travels through the platform unchanged.
#include <cstdint>

namespace zyn::nt {

using Status = std::uint32_t;

inline constexpr Status kSuccess = 0x00000000;
inline constexpr Status kTimeout = 0x00000102;
inline constexpr Status kPending = 0x00000103;
inline constexpr Status kBufferOverflow = 0x80000005;
inline constexpr Status kNoMoreEntries = 0x8000001A;
inline constexpr Status kUnsuccessful = 0xC0000001;
inline constexpr Status kInvalidHandle = 0xC0000008;
inline constexpr Status kInvalidParameter = 0xC000000D;
inline constexpr Status kQuotaExceeded = 0xC0000044;
inline constexpr Status kInvalidDeviceRequest = 0xC0000010;
inline constexpr Status kAccessDenied = 0xC0000022;
inline constexpr Status kBufferTooSmall = 0xC0000023;
inline constexpr Status kObjectNameNotFound = 0xC0000034;
inline constexpr Status kObjectNameCollision = 0xC0000035;
inline constexpr Status kInsufficientResources = 0xC000009A;
inline constexpr Status kDeviceConfigurationError = 0xC0000182;
inline constexpr Status kInvalidDeviceState = 0xC0000184;
inline constexpr Status kNoMatch = 0xC000042B;
inline constexpr Status kCancelled = 0xC0000120;

inline constexpr Status kCustomerBit = 0x20000000;

constexpr bool is_success(Status s) { return s < 0x80000000u; }
constexpr bool is_error(Status s) { return s >= 0xC0000000u; }
constexpr bool is_customer(Status s) { return (s & kCustomerBit) != 0; }

}  // namespace zyn::nt
