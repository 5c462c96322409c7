#pragma once
// The PnP manager: loads drivers and moves devices through their life. The test
// bench and the kernel host both call it; each call runs the driver's callbacks
// at passive level on the calling thread.
//
//   add_device      add-device callback with a DeviceInit for the bus device
//   start_device    prepare hardware (raw and translated lists), D0 entry from
//                   Off, interrupt connected and enabled, interfaces enabled,
//                   queue dispatching
//   stop_device     interfaces disabled, queue stopped (Suspend), interrupt
//                   disabled and disconnected, D0 exit to Off, release hardware
//   sleep/wake      D0 exit to Sleeping / D0 entry from Sleeping
//   surprise_remove interfaces disabled, queue stopped (Purge), and if started
//                   D0 exit to Off and release hardware; then device cleanup
//   remove_device   the same for an orderly removal
// A removed device object goes away once its last file object is closed, its
// last request completed and its last system thread ended; what it leaked is
// reported then.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/kernel/bus_device.h"
#include "platform/kernel/driver.h"
#include "platform/kernel/resource_list.h"
#include "platform/nt_status.h"

namespace zyn::kf {

class Device;

struct DeviceResources {
  ResourceList raw;
  ResourceList translated;
};

class PnpManager {
 public:
  // Runs the driver's entry with its registry path; on failure the driver is unloaded.
  nt::Status load_driver(DriverEntry entry, std::u16string_view registry_path, Driver*& driver);
  // Unloads a driver whose devices are all gone; what it leaked is reported.
  void unload_driver(Driver& driver);

  // The bus device's own resource lists, or the given ones.
  nt::Status add_device(Driver& driver, BusDevice& bus, Device*& device);
  nt::Status add_device(Driver& driver, BusDevice& bus, DeviceResources resources, Device*& device);

  nt::Status start_device(Device& device);
  void stop_device(Device& device);
  void sleep_device(Device& device);
  nt::Status wake_device(Device& device);
  void surprise_remove(Device& device);
  void remove_device(Device& device);

  bool is_started(const Device& device) const;
  // Devices added and not yet gone (removed devices included until they go).
  std::vector<Device*> devices() const;
};

}  // namespace zyn::kf
