// Result codes travel between driver, library and host as numbers: each name
// keeps its exact value.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>

#include "common/result_code.h"

namespace zyn {
namespace {

// Each row pairs the constant as compiled with the number it must equal, and keeps the name so a
// failing row can be identified.
struct CodeCase {
  std::string_view name;
  ResultCode code;
  // The expected number is held in the same type as the code, so the comparison is between values
  // of one type.
  ResultCode value;
};

// Each named code appears once here; a code added to result_code.h without a row in this table is
// not checked by either test.
constexpr std::array kCodes{
    CodeCase{"ResultOk", ResultOk, 0},
    CodeCase{"ResultWarnAdjusted", ResultWarnAdjusted, 0xA0000001},
    CodeCase{"ResultBadHandle", ResultBadHandle, 0xE0000000},
    CodeCase{"ResultOutOfRange", ResultOutOfRange, 0xE0000001},
    CodeCase{"ResultNoMemory", ResultNoMemory, 0xE0000004},
    CodeCase{"ResultInvalidArgument", ResultInvalidArgument, 0xE0000005},
    CodeCase{"ResultBufferTooSmall", ResultBufferTooSmall, 0xE0000006},
    CodeCase{"ResultDataTooLong", ResultDataTooLong, 0xE0000007},
    CodeCase{"ResultFunctionNotSupported", ResultFunctionNotSupported, 0xE0000008},
    CodeCase{"ResultEventNotSupported", ResultEventNotSupported, 0xE0000009},
    CodeCase{"ResultPropertyNotSupported", ResultPropertyNotSupported, 0xE000000A},
    CodeCase{"ResultPropertyReadOnly", ResultPropertyReadOnly, 0xE000000B},
    CodeCase{"ResultAddressNotMapped", ResultAddressNotMapped, 0xE000000D},
    CodeCase{"ResultValueNotAllowed", ResultValueNotAllowed, 0xE000000E},
    CodeCase{"ResultNoControlAccess", ResultNoControlAccess, 0xE000000F},
    CodeCase{"ResultControlAccessTaken", ResultControlAccessTaken, 0xE0000010},
    CodeCase{"ResultIncompatible", ResultIncompatible, 0xE0000012},
    CodeCase{"ResultDeviceNotFound", ResultDeviceNotFound, 0xE0000015},
    CodeCase{"ResultWrongBoard", ResultWrongBoard, 0xE0000016},
    CodeCase{"ResultConfigNotFound", ResultConfigNotFound, 0xE0000017},
    CodeCase{"ResultChannelBusy", ResultChannelBusy, 0xE0000019},
    CodeCase{"ResultBoardCommandFailed", ResultBoardCommandFailed, 0xE000001C},
    CodeCase{"ResultBoardReplyMismatch", ResultBoardReplyMismatch, 0xE000001D},
    CodeCase{"ResultSystemError", ResultSystemError, 0xE000FFFF},
};

TEST(ResultCodes, EveryNameHasItsValue) {
  // insert returns false in .second when the code is already present, so two names sharing one
  // value fail on the second name.
  std::set<ResultCode> seen;
  for (const CodeCase& c : kCodes) {
    EXPECT_EQ(c.code, c.value) << c.name;
    EXPECT_TRUE(seen.insert(c.code).second) << c.name;
  }
}

TEST(ResultCodes, EveryCodeButSuccessPassesThroughTheLibraryUntouched) {
  for (const CodeCase& c : kCodes) {
    // Only ResultOk is exempt. Every other row, the warning 0xA0000001 included, must compare at
    // or above kResultPassThroughFloor, so the floor cannot sit above the smallest of them.
    if (c.code == ResultOk) continue;
    EXPECT_GE(c.code, kResultPassThroughFloor) << c.name;
  }
}

}  // namespace
}  // namespace zyn
