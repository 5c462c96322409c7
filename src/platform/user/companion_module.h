#pragma once
// A companion library: a shared library that lives in the same folder as the
// module that uses it and is loaded only when first needed (the settings
// dialog's window-system module beside the library). Once loaded it stays
// loaded until the process ends, so entry points handed out stay valid.
namespace zyn::user {

// The address of `entry` in the library `file_name` of the folder of the module
// holding `beside` (any address of that module). Null when the file is missing,
// cannot be loaded, or has no such entry.
void* companion_entry(const void* beside, const char* file_name, const char* entry);

}  // namespace zyn::user
