#pragma once
// File create and close: control access, the three user mappings, the
// quieting of the board when the control holder closes.
#include "platform/kernel/framework.h"

namespace zyn::sys {

void file_create(kf::Device& device, kf::Request& request, kf::FileObject& file);
void file_close(kf::FileObject& file);

}  // namespace zyn::sys
