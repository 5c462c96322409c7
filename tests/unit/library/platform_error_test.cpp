/*
 * Checks map_platform_error. The listed platform error numbers become specific result codes, and
 * any other listed number, such as 5, 997 or 0x9FFFFFFF, becomes ResultSystemError. The driver's
 * own result codes, and values such as 0xA0000000, 0xE000ABCD and 0xFFFFFFFF, come back unchanged.
 */
#include "wnt_dll/platform_error.h"

#include <gtest/gtest.h>

namespace zyn::dll {
namespace {

struct Translation {
  win::ErrorCode error;
  ResultCode result;
};

TEST(PlatformError, EachPlatformCodeHasItsResult) {
  const Translation cases[] = {
      {0, ResultOk},
      {2, ResultDeviceNotFound},
      {22, ResultDeviceNotFound},
      {87, ResultInvalidArgument},
      {234, ResultBufferTooSmall},
      {1450, ResultDataTooLong},
      {55, ResultDeviceNotFound},  // the kernel host went away
      {1816, ResultNoMemory},      // the kernel host's quota for this process is used up
      {5, ResultSystemError},
      {997, ResultSystemError},
      {0x9FFFFFFF, ResultSystemError},
  };
  for (const auto& [error, result] : cases) EXPECT_EQ(map_platform_error(error), result) << "error " << error;
}

TEST(PlatformError, DriverResultCodesPassUnchanged) {
  for (const ResultCode code :
       {ResultControlAccessTaken, ResultNoControlAccess, ResultWarnAdjusted, ResultChannelBusy, 0xA0000000u,
        0xE000ABCDu, 0xFFFFFFFFu})
    EXPECT_EQ(map_platform_error(code), code);
}

}  // namespace
}  // namespace zyn::dll
