#pragma once
// Outcome of every library entry point and of the driver's own request
// failures: one 32-bit numbering shared by both sides. 0 is success,
// ResultWarnAdjusted the only warning, 0xE000xxxx values are errors. Callers
// compare with the named values; a code passed up from the platform at or above
// 0xA0000000 travels unchanged even when it is not listed here.
#include <cstdint>

namespace zyn {

using ResultCode = std::uint32_t;

inline constexpr ResultCode ResultOk = 0x00000000;
inline constexpr ResultCode ResultWarnAdjusted = 0xA0000001;
inline constexpr ResultCode ResultBadHandle = 0xE0000000;
inline constexpr ResultCode ResultOutOfRange = 0xE0000001;
inline constexpr ResultCode ResultNoMemory = 0xE0000004;
inline constexpr ResultCode ResultInvalidArgument = 0xE0000005;
inline constexpr ResultCode ResultBufferTooSmall = 0xE0000006;
inline constexpr ResultCode ResultDataTooLong = 0xE0000007;
inline constexpr ResultCode ResultFunctionNotSupported = 0xE0000008;
inline constexpr ResultCode ResultEventNotSupported = 0xE0000009;
inline constexpr ResultCode ResultPropertyNotSupported = 0xE000000A;
inline constexpr ResultCode ResultPropertyReadOnly = 0xE000000B;
inline constexpr ResultCode ResultAddressNotMapped = 0xE000000D;
inline constexpr ResultCode ResultValueNotAllowed = 0xE000000E;
inline constexpr ResultCode ResultNoControlAccess = 0xE000000F;
inline constexpr ResultCode ResultControlAccessTaken = 0xE0000010;
inline constexpr ResultCode ResultIncompatible = 0xE0000012;
inline constexpr ResultCode ResultDeviceNotFound = 0xE0000015;
inline constexpr ResultCode ResultWrongBoard = 0xE0000016;
inline constexpr ResultCode ResultConfigNotFound = 0xE0000017;
inline constexpr ResultCode ResultChannelBusy = 0xE0000019;
inline constexpr ResultCode ResultBoardCommandFailed = 0xE000001C;
inline constexpr ResultCode ResultBoardReplyMismatch = 0xE000001D;
inline constexpr ResultCode ResultSystemError = 0xE000FFFF;

// Codes at or above this value are passed through the library's error
// translation untouched.
inline constexpr ResultCode kResultPassThroughFloor = 0xA0000000;

}  // namespace zyn
