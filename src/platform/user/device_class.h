#pragma once
// A device class as the system database records it for a device manager: the
// class a driver service installs its devices under ("ClassGUID" of the
// service key), the class key's name and description, and which library entry
// adds the property pages of its devices ("EnumPropPages32": "<library>,<entry>").
//
//   DeviceClassInfo info;
//   if (service_device_class("Zyn48ios", info) == 0 && !info.provider_library.empty()) ...
#include <string>
#include <string_view>

#include "platform/win_error.h"

namespace zyn::user {

struct DeviceClassInfo {
  std::string guid;         // "{...}"
  std::string name;         // "Class"; empty when the key has none
  std::string description;  // "ClassDesc"; empty when the key has none
  // The property-page provider; both empty when the class names none (or no
  // "<library>,<entry>" text).
  std::string provider_library;
  std::string provider_entry;
};

// The device class of driver service `service`: 0; 2 when the service key,
// its "ClassGUID" or the class key is missing (or there is no system database).
win::ErrorCode service_device_class(std::string_view service, DeviceClassInfo& info);

}  // namespace zyn::user
