#pragma once
// The user area of the board's flash: a 32-bit tag and up to 28 data bytes at
// flash address 0x1000, written and read through the mailbox while the request
// waits, holding the device lock, for a fixed delay. A write is refused
// (0xE000000E) while the flash holds at offset 0 an image that covers the user
// area (2 MiB or more): writing into it would break that image.
#include "wnt_sys/request_context.h"

namespace zyn::sys {

nt::Status user_area_write(RequestContext& context);  // IOCTL_USER_AREA_WRITE
nt::Status user_area_read(RequestContext& context);   // IOCTL_USER_AREA_READ

}  // namespace zyn::sys
