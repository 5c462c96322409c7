#pragma once
// A driver module: a shared library that the kernel host loads from the image
// path of the driver's service key
// ("\REGISTRY\MACHINE\SYSTEM\CurrentControlSet\Services\<name>", value
// "ImagePath"). The module exports one C function, named kDriverModuleEntry,
// that returns the driver's entry:
//
//   extern "C" __attribute__((visibility("default"))) zyn::kf::DriverEntry ZynDriverEntry() {
//     return &driver_entry;
//   }
//
// The module does not carry the kernel framework: its framework symbols are
// resolved against the kernel host that loads it, so that one framework (one
// kernel, one verifier) exists in the process.
#include "platform/kernel/driver.h"

namespace zyn::kf {

inline constexpr const char* kDriverModuleEntry = "ZynDriverEntry";

// The type of the exported function.
using DriverModuleEntry = DriverEntry (*)();

}  // namespace zyn::kf
