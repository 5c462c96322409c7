// The framework's sample driver as a module the kernel host loads.
#include "platform/kernel/driver_module.h"
#include "sample_driver.h"

extern "C" __attribute__((visibility("default"))) zyn::kf::DriverEntry ZynDriverEntry() {
  return &zyn::kf::sample::driver_entry;
}
