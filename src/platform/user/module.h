#pragma once
// Modules (the program and the shared libraries loaded into it) and the
// platform's system directory.
#include <filesystem>

#include "platform/win_error.h"

namespace zyn::user {

// A loaded module, named by its load address.
using ModuleHandle = const void*;

// The module that holds an address of code or data; null when none does.
ModuleHandle module_containing(const void* address);

// The absolute path of a module's file: 0, or 6 when the handle names no module.
win::ErrorCode module_file_name(ModuleHandle module, std::filesystem::path& path);

// The platform's system directory: "System32" in the state directory. Installed
// kernel drivers sit in its "Drivers" folder.
std::filesystem::path system_directory();

}  // namespace zyn::user
