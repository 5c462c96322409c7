#pragma once
// The requests that answer where this handle's mappings sit in the caller:
// IOCTL_GET_SHARED_BLOCK and IOCTL_GET_REGISTER_MAPPINGS. Both complete the request.
#include "platform/kernel/framework.h"

namespace zyn::sys {

void get_shared_block(kf::Request& request);
void get_register_mappings(kf::Request& request);

}  // namespace zyn::sys
