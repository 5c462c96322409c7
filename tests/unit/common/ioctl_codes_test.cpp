// Every request code of the protocol, rebuilt from its function and access,
// and taken apart again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string_view>

#include "common/ioctl_codes.h"

namespace zyn {
namespace {

// One request: a name for tracing, the constant under test, its function and access, and the
// 32-bit value the constant must equal.
struct RequestCase {
  std::string_view name;
  IoctlCode code;
  std::uint32_t function;
  std::uint32_t access;
  IoctlCode value;
};

// Short names for the two access values; the expected codes put read at 1 and write at 2 in bits
// 14 and 15.
constexpr std::uint32_t R = kAccessRead;
constexpr std::uint32_t W = kAccessWrite;

// Each value is device type 40000 (0x9C40) in the top 16 bits, access shifted left 14, function
// shifted left 2, method 0: for IOCTL_GET_SHARED_BLOCK, 0x4000 + 0x2004 gives the low half 0x6004.
constexpr std::array kRequests{
    RequestCase{"IOCTL_GET_SHARED_BLOCK", IOCTL_GET_SHARED_BLOCK, 0x801, R, 0x9C406004},
    RequestCase{"IOCTL_REG_VALUE_READ", IOCTL_REG_VALUE_READ, 0x802, R, 0x9C406008},
    RequestCase{"IOCTL_PHYS_READ", IOCTL_PHYS_READ, 0x804, R, 0x9C406010},
    RequestCase{"IOCTL_EVENT_ATTACH", IOCTL_EVENT_ATTACH, 0x806, R, 0x9C406018},
    RequestCase{"IOCTL_EVENT_DETACH", IOCTL_EVENT_DETACH, 0x807, R, 0x9C40601C},
    RequestCase{"IOCTL_RESERVED_GET", IOCTL_RESERVED_GET, 0x808, R, 0x9C406020},
    RequestCase{"IOCTL_GET_LOCATION_INFO", IOCTL_GET_LOCATION_INFO, 0x80F, R, 0x9C40603C},
    RequestCase{"IOCTL_USER_AREA_READ", IOCTL_USER_AREA_READ, 0x813, R, 0x9C40604C},
    RequestCase{"IOCTL_GET_REGISTER_MAPPINGS", IOCTL_GET_REGISTER_MAPPINGS, 0x815, R, 0x9C406054},
    RequestCase{"IOCTL_GET_EVENT_COUNTS", IOCTL_GET_EVENT_COUNTS, 0x816, R, 0x9C406058},
    RequestCase{"IOCTL_DI_READ_PORTS", IOCTL_DI_READ_PORTS, 0xB06, R, 0x9C406C18},
    RequestCase{"IOCTL_DO_READ_BACK_PORTS", IOCTL_DO_READ_BACK_PORTS, 0xB08, R, 0x9C406C20},
    RequestCase{"IOCTL_COUNTER_READ", IOCTL_COUNTER_READ, 0xC03, R, 0x9C40700C},
    RequestCase{"IOCTL_REG_VALUE_WRITE", IOCTL_REG_VALUE_WRITE, 0x803, W, 0x9C40A00C},
    RequestCase{"IOCTL_PHYS_WRITE", IOCTL_PHYS_WRITE, 0x805, W, 0x9C40A014},
    RequestCase{"IOCTL_RESERVED_SET", IOCTL_RESERVED_SET, 0x809, W, 0x9C40A024},
    RequestCase{"IOCTL_NOTIFY_PROPERTY_CHANGED", IOCTL_NOTIFY_PROPERTY_CHANGED, 0x80B, W, 0x9C40A02C},
    RequestCase{"IOCTL_FLASH_WRITE_BLOCK", IOCTL_FLASH_WRITE_BLOCK, 0x812, W, 0x9C40A048},
    RequestCase{"IOCTL_USER_AREA_WRITE", IOCTL_USER_AREA_WRITE, 0x814, W, 0x9C40A050},
    RequestCase{"IOCTL_DIINT_SET_TRIG_EDGE", IOCTL_DIINT_SET_TRIG_EDGE, 0xB02, W, 0x9C40AC08},
    RequestCase{"IOCTL_DI_SET_COS_ENABLED", IOCTL_DI_SET_COS_ENABLED, 0xB03, W, 0x9C40AC0C},
    RequestCase{"IOCTL_DI_SET_PATTERN", IOCTL_DI_SET_PATTERN, 0xB04, W, 0x9C40AC10},
    RequestCase{"IOCTL_DI_SET_FILTER", IOCTL_DI_SET_FILTER, 0xB05, W, 0x9C40AC14},
    RequestCase{"IOCTL_DO_WRITE_PORTS", IOCTL_DO_WRITE_PORTS, 0xB07, W, 0x9C40AC1C},
    RequestCase{"IOCTL_DI_SNAP_START", IOCTL_DI_SNAP_START, 0xB09, W, 0x9C40AC24},
    RequestCase{"IOCTL_DI_SNAP_STOP", IOCTL_DI_SNAP_STOP, 0xB0A, W, 0x9C40AC28},
    RequestCase{"IOCTL_COUNTER_SET_PROPERTY", IOCTL_COUNTER_SET_PROPERTY, 0xC01, W, 0x9C40B004},
    RequestCase{"IOCTL_COUNTER_START", IOCTL_COUNTER_START, 0xC02, W, 0x9C40B008},
    RequestCase{"IOCTL_COUNTER_RESET", IOCTL_COUNTER_RESET, 0xC04, W, 0x9C40B010},
};

TEST(RequestCodes, EveryCodeIsBuiltFromItsFunctionAndAccess) {
  for (const RequestCase& request : kRequests) {
    SCOPED_TRACE(request.name);
    EXPECT_EQ(request.code, request.value);
    // Device type 40000 and method 0 are shared by every request; only function and access vary.
    EXPECT_EQ(ctl_code(40000, request.function, 0, request.access), request.value);
  }
}

TEST(RequestCodes, EveryCodeDecodesToBufferedBoardRequest) {
  for (const RequestCase& request : kRequests) {
    SCOPED_TRACE(request.name);
    // Each decoder must undo ctl_code's packing for every listed value.
    EXPECT_EQ(device_type_of(request.value), 40000u);
    EXPECT_EQ(access_of(request.value), request.access);
    EXPECT_EQ(function_of(request.value), request.function);
    EXPECT_EQ(method_of(request.value), 0u);
  }
}

TEST(RequestCodes, CodesAreDistinct) {
  std::set<IoctlCode> codes;
  // A repeated code fails its set insertion and the failure names it.
  for (const RequestCase& request : kRequests) EXPECT_TRUE(codes.insert(request.code).second) << request.name;
}

TEST(RequestCodes, BuilderPlacesEveryPartInItsOwnBits) {
  // All-ones function, access and method fill the low half exactly to 0xFFFF, so the fields do not
  // overlap; the last check shows the device type fills only the top half.
  constexpr IoctlCode code = ctl_code(0x0022, 0xFFF, 3, 3);
  EXPECT_EQ(code, 0x0022FFFFu);
  EXPECT_EQ(device_type_of(code), 0x22u);
  EXPECT_EQ(access_of(code), 3u);
  EXPECT_EQ(function_of(code), 0xFFFu);
  EXPECT_EQ(method_of(code), 3u);
  EXPECT_EQ(ctl_code(0xFFFF, 0, 0, 0), 0xFFFF0000u);
}

}  // namespace
}  // namespace zyn
