/*
 * Every request code is a compile-time constant built by board_request from a function number and
 * an access, which passes the board's device type and buffered method to ctl_code for packing. The
 * *_of functions take a code apart again into the same four fields, so a receiver can check which
 * function and access a code carries. Codes must match bit for bit wherever both sides use them.
 */
#pragma once
// Request codes of the board's device I/O control protocol. A code packs
// (device type << 16) | (access << 14) | (function << 2) | method; the board
// uses device type 40000 and buffered transfer. Requests that only query use
// read access, requests that change the board use write access. Functions
// 0x801..0x816 are device level, 0xB02..0xB0A digital input/output,
// 0xC01..0xC04 counters.
#include <cstdint>

namespace zyn {

using IoctlCode = std::uint32_t;

// Shifted by 16 this gives 0x9C400000 in every board code, which sets bit 31.
inline constexpr std::uint32_t kBoardDeviceType = 40000;  // 0x9C40
inline constexpr std::uint32_t kMethodBuffered = 0;
inline constexpr std::uint32_t kAccessAny = 0;
inline constexpr std::uint32_t kAccessRead = 1;
inline constexpr std::uint32_t kAccessWrite = 2;

// No field is masked, so each must already fit: function below 0x1000, method and access below 4,
// or it spills into the next field.
constexpr IoctlCode ctl_code(std::uint32_t device_type, std::uint32_t function, std::uint32_t method,
                             std::uint32_t access) {
  return (device_type << 16) | (access << 14) | (function << 2) | method;
}

// Example: IOCTL_REG_VALUE_READ is 0x9C400000 | 1 << 14 | 0x802 << 2 = 0x9C406008, which these
// give back as device type 0x9C40, access 1, function 0x802 and method 0.
constexpr std::uint32_t device_type_of(IoctlCode code) { return code >> 16; }
constexpr std::uint32_t access_of(IoctlCode code) { return (code >> 14) & 0x3u; }
constexpr std::uint32_t function_of(IoctlCode code) { return (code >> 2) & 0xFFFu; }
constexpr std::uint32_t method_of(IoctlCode code) { return code & 0x3u; }

// A buffered request of this board.
constexpr IoctlCode board_request(std::uint32_t function, std::uint32_t access) {
  // Method is always buffered, so only function and access differ between this board's codes.
  return ctl_code(kBoardDeviceType, function, kMethodBuffered, access);
}

// Device level.
inline constexpr IoctlCode IOCTL_GET_SHARED_BLOCK = board_request(0x801, kAccessRead);
inline constexpr IoctlCode IOCTL_REG_VALUE_READ = board_request(0x802, kAccessRead);
inline constexpr IoctlCode IOCTL_REG_VALUE_WRITE = board_request(0x803, kAccessWrite);
inline constexpr IoctlCode IOCTL_PHYS_READ = board_request(0x804, kAccessRead);
inline constexpr IoctlCode IOCTL_PHYS_WRITE = board_request(0x805, kAccessWrite);
inline constexpr IoctlCode IOCTL_EVENT_ATTACH = board_request(0x806, kAccessRead);
inline constexpr IoctlCode IOCTL_EVENT_DETACH = board_request(0x807, kAccessRead);
inline constexpr IoctlCode IOCTL_RESERVED_GET = board_request(0x808, kAccessRead);
inline constexpr IoctlCode IOCTL_RESERVED_SET = board_request(0x809, kAccessWrite);
inline constexpr IoctlCode IOCTL_NOTIFY_PROPERTY_CHANGED = board_request(0x80B, kAccessWrite);
inline constexpr IoctlCode IOCTL_GET_LOCATION_INFO = board_request(0x80F, kAccessRead);
// 0x9C400000 | 2 << 14 | 0x812 << 2 = 0x9C40A048.
inline constexpr IoctlCode IOCTL_FLASH_WRITE_BLOCK = board_request(0x812, kAccessWrite);
inline constexpr IoctlCode IOCTL_USER_AREA_READ = board_request(0x813, kAccessRead);
inline constexpr IoctlCode IOCTL_USER_AREA_WRITE = board_request(0x814, kAccessWrite);
inline constexpr IoctlCode IOCTL_GET_REGISTER_MAPPINGS = board_request(0x815, kAccessRead);
inline constexpr IoctlCode IOCTL_GET_EVENT_COUNTS = board_request(0x816, kAccessRead);

// Digital input/output.
inline constexpr IoctlCode IOCTL_DIINT_SET_TRIG_EDGE = board_request(0xB02, kAccessWrite);
// Same pattern for the digital group, e.g. 0xB03 with write access gives 0x9C40AC0C.
inline constexpr IoctlCode IOCTL_DI_SET_COS_ENABLED = board_request(0xB03, kAccessWrite);
inline constexpr IoctlCode IOCTL_DI_SET_PATTERN = board_request(0xB04, kAccessWrite);
inline constexpr IoctlCode IOCTL_DI_SET_FILTER = board_request(0xB05, kAccessWrite);
inline constexpr IoctlCode IOCTL_DI_READ_PORTS = board_request(0xB06, kAccessRead);
inline constexpr IoctlCode IOCTL_DO_WRITE_PORTS = board_request(0xB07, kAccessWrite);
inline constexpr IoctlCode IOCTL_DO_READ_BACK_PORTS = board_request(0xB08, kAccessRead);
inline constexpr IoctlCode IOCTL_DI_SNAP_START = board_request(0xB09, kAccessWrite);
inline constexpr IoctlCode IOCTL_DI_SNAP_STOP = board_request(0xB0A, kAccessWrite);

// Counters.
inline constexpr IoctlCode IOCTL_COUNTER_SET_PROPERTY = board_request(0xC01, kAccessWrite);
inline constexpr IoctlCode IOCTL_COUNTER_START = board_request(0xC02, kAccessWrite);
// 0xC03 with read access gives 0x9C40700C.
inline constexpr IoctlCode IOCTL_COUNTER_READ = board_request(0xC03, kAccessRead);
inline constexpr IoctlCode IOCTL_COUNTER_RESET = board_request(0xC04, kAccessWrite);

}  // namespace zyn
