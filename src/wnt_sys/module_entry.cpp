// The loadable module's entry: the kernel host finds the driver's entry
// through this exported symbol.
#include "wnt_sys/driver.h"

extern "C" __attribute__((visibility("default"))) zyn::kf::DriverEntry ZynDriverEntry() {
  return &zyn::sys::driver_entry;
}
