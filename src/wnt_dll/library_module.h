#pragma once
// The library's own module, kept by its entry at process attach.
#include "platform/user/module.h"

namespace zyn::dll {

user::ModuleHandle library_module();
void set_library_module(user::ModuleHandle module);

}  // namespace zyn::dll
