#pragma once
// Device installation services: which boards are present, as the kernel host
// knows them. A device-information set holds the present devices that expose
// an interface of one device-interface class; each device has its instance
// identifier, and the interfaces of a class that belong to one instance are
// found by that identifier, each with the device path that opens it.
//
//   DeviceInfoSet set;
//   if (auto error = DeviceInfoSet::present_devices(kDeviceInterfaceGuidText, set)) ...
//   for (const DeviceInfoData& device : set.devices()) {
//     std::string id;  set.instance_id(device, id);
//     for (const std::string& path : set.interface_paths(kDeviceInterfaceGuidText, id)) ...
//   }
//
// Error codes: 0; 5 when the kernel host refuses this user (its device list is
// open to the user that runs it); 1450 when the kernel host cannot be reached;
// 13 when an interface class is not a "{...}" GUID text; 1168 when a device is
// not one of the set.
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_error.h"

namespace zyn::user {

inline constexpr win::ErrorCode kErrorAccessDenied = 5;
inline constexpr win::ErrorCode kErrorHostUnreachable = 1450;
inline constexpr win::ErrorCode kErrorNotFound = 1168;
inline constexpr win::ErrorCode kErrorInvalidData = 13;

// One device of a set as the kernel host reports it.
struct DeviceInfoData {
  std::string instance_id;
  std::string location;        // bus:slot.function
  unsigned switch_value = 0;   // the board-identifier switch
  std::string state;           // started, stopped, failed, removed
  std::string interface_path;  // "\\.\..." of its enabled interface; empty when none
  int device_number = -1;      // as the driver published it; -1 while it runs none
  std::string service;         // the driver service that runs it
  std::string firmware_rejected;  // why its flash image was not run at its last boot, or ""
  std::string start_failure;      // why its last start failed, or ""
};

class DeviceInfoSet {
 public:
  // The devices with an enabled interface of `interface_class` (or, with
  // `all_devices`, every device the host knows, in the order it started them).
  static win::ErrorCode present_devices(std::string_view interface_class, DeviceInfoSet& set,
                                        bool all_devices = false);

  const std::vector<DeviceInfoData>& devices() const { return devices_; }
  // The instance identifier of one device of this set.
  win::ErrorCode instance_id(const DeviceInfoData& device, std::string& id) const;
  // The device paths of the interfaces of `interface_class` that belong to the
  // device with instance identifier `instance_id`; empty when there are none.
  std::vector<std::string> interface_paths(std::string_view interface_class, std::string_view instance_id) const;

 private:
  std::vector<DeviceInfoData> devices_;
};

// Whether `path` is the device path of an interface of `interface_class` ("{...}", any case).
bool path_has_interface_class(std::string_view path, std::string_view interface_class);

}  // namespace zyn::user
