// The interface class GUID and its registry text form.
#include <gtest/gtest.h>

#include <string_view>

#include "common/interface_guid.h"

namespace zyn {
namespace {

// Views every character of the fixed-length array, so the whole text form is compared.
std::string_view as_view(const std::array<char, kGuidTextLength>& text) { return {text.data(), text.size()}; }

TEST(InterfaceGuid, TextFormOfTheBoardClass) {
  EXPECT_EQ(kDeviceInterfaceGuidText, "{C98BAC3C-BDF3-46D2-BCA5-6569787A4623}");
  EXPECT_EQ(as_view(guid_text(kDeviceInterfaceGuid)), kDeviceInterfaceGuidText);
}

TEST(InterfaceGuid, TextKeepsLeadingZerosAndByteOrder) {
  // Small field values check zero padding to 8, 4 and 4 hex digits; the last eight bytes print in
  // array order.
  constexpr Guid guid{0x0000000A, 0x00B0, 0x0C00, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF}};
  EXPECT_EQ(as_view(guid_text(guid)), "{0000000A-00B0-0C00-0001-0203040506FF}");
  EXPECT_NE(guid, kDeviceInterfaceGuid);
}

}  // namespace
}  // namespace zyn
