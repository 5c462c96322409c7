#pragma once
// Translation of the platform's error codes into result codes. Codes at or
// above 0xA0000000 are the driver's own result codes and pass unchanged.
#include "common/result_code.h"
#include "platform/win_error.h"

namespace zyn::dll {

ResultCode map_platform_error(win::ErrorCode error);

}  // namespace zyn::dll
