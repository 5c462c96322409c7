#pragma once
// The board's identity as the shared block publishes it: block size, product,
// device number, switch, location, interrupt, the model table and the register
// offsets. Any process that opened the board can write over these bytes, and
// the library refuses an open whose block does not identify the board; so the
// driver writes them again from its private copies whenever a handle opens.
#include "wnt_sys/device_extension.h"

namespace zyn::sys {

void publish_identity(DEVICE_EXTENSION& extension);

}  // namespace zyn::sys
