#pragma once
// User-side error codes as the library's platform reports them, and the one
// table that turns a kernel completion status into such a code.
#include <cstdint>

#include "platform/nt_status.h"

namespace zyn::win {

using ErrorCode = std::uint32_t;

inline constexpr ErrorCode kSuccess = 0;
inline constexpr ErrorCode kInvalidFunction = 1;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kInvalidHandle = 6;
inline constexpr ErrorCode kBadCommand = 22;
// The kernel host that served the handle is gone (the device is no longer there).
inline constexpr ErrorCode kDeviceGone = 55;
inline constexpr ErrorCode kGenFailure = 31;
inline constexpr ErrorCode kInvalidParameter = 87;
inline constexpr ErrorCode kInsufficientBuffer = 122;
inline constexpr ErrorCode kAlreadyExists = 183;
inline constexpr ErrorCode kMoreData = 234;
inline constexpr ErrorCode kWaitTimeout = 258;
inline constexpr ErrorCode kNoMoreItems = 259;
inline constexpr ErrorCode kOperationAborted = 995;
inline constexpr ErrorCode kIoPending = 997;
inline constexpr ErrorCode kNoSystemResources = 1450;
inline constexpr ErrorCode kBadConfiguration = 1610;
inline constexpr ErrorCode kNotEnoughQuota = 1816;

// Success statuses give 0; statuses with the customer bit come back unchanged;
// every other status goes through the platform's table, unknown ones to 31.
ErrorCode error_from_status(nt::Status status);

}  // namespace zyn::win
