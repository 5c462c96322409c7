#include "wnt_dll/platform_error.h"

namespace zyn::dll {

ResultCode map_platform_error(win::ErrorCode error) {
  if (error >= kResultPassThroughFloor) return error;
  switch (error) {
    case win::kSuccess: return ResultOk;
    case win::kFileNotFound:
    case win::kBadCommand: return ResultDeviceNotFound;
    case win::kInvalidParameter: return ResultInvalidArgument;
    case win::kMoreData: return ResultBufferTooSmall;
    case win::kNoSystemResources: return ResultDataTooLong;
    // The kernel host went away: the device the handle named is no longer there.
    case win::kDeviceGone: return ResultDeviceNotFound;
    // The kernel host refused this process another handle, event or connection.
    case win::kNotEnoughQuota: return ResultNoMemory;
    default: return ResultSystemError;
  }
}

}  // namespace zyn::dll
