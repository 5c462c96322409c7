/*
 * Translates NT status codes into the platform's Win32-style error codes through a fixed lookup
 * table, with a pass-through and fallbacks for codes the table lacks.
 */
#include <array>
#include <utility>

#include "platform/win_error.h"

namespace zyn::win {

namespace {

constexpr std::array<std::pair<nt::Status, ErrorCode>, 17> kStatusTable{{
    {nt::kTimeout, kWaitTimeout},
    {nt::kPending, kIoPending},
    {nt::kBufferOverflow, kMoreData},
    {nt::kNoMoreEntries, kNoMoreItems},
    {nt::kUnsuccessful, kGenFailure},
    {nt::kInvalidHandle, kInvalidHandle},
    {nt::kInvalidParameter, kInvalidParameter},
    {nt::kInvalidDeviceRequest, kInvalidFunction},
    {nt::kAccessDenied, kAccessDenied},
    {nt::kBufferTooSmall, kInsufficientBuffer},
    {nt::kObjectNameNotFound, kFileNotFound},
    {nt::kObjectNameCollision, kAlreadyExists},
    {nt::kInsufficientResources, kNoSystemResources},
    {nt::kDeviceConfigurationError, kBadConfiguration},
    {nt::kInvalidDeviceState, kBadCommand},
    {nt::kCancelled, kOperationAborted},
    {nt::kQuotaExceeded, kNotEnoughQuota},
}};

}  // namespace

ErrorCode error_from_status(nt::Status status) {
  // Customer-defined statuses pass through unchanged as error codes.
  if (nt::is_customer(status)) return status;
  for (const auto& [from, to] : kStatusTable) {
    if (from == status) return to;
  }
  // The table is searched before is_success, so a listed status gets its own code even where
  // is_success would hold for it; any other successful status becomes kSuccess, and any other
  // failure kGenFailure.
  if (nt::is_success(status)) return kSuccess;
  return kGenFailure;
}

}  // namespace zyn::win
