#pragma once
// The driver's service key and its module. Installing writes the service key
// "\REGISTRY\MACHINE\SYSTEM\CurrentControlSet\Services\<service>" with
// "ImagePath" = "\SystemRoot\System32\Drivers\<file>" and places the module
// there (a link in the state directory's System32\Drivers folder); it also
// records the device class the service's boards belong to (the class key with
// its name, description and property-page provider, and "ClassGUID" in the
// service key). Loading resolves the image path and loads the module.
#include <filesystem>
#include <string>

#include "platform/kernel/driver.h"
#include "platform/registry/database.h"

namespace zyn::khost {

inline constexpr char16_t kServicesPath[] = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";

std::u16string service_registry_path(std::u16string_view service);

// The device class a driver service installs its boards under.
struct DeviceClass {
  std::u16string_view guid;            // "{...}", the class key's name
  std::u16string_view name;            // "Class"
  std::u16string_view description;     // "ClassDesc"
  std::u16string_view property_pages;  // "EnumPropPages32": "<library>,<entry>"
};

std::u16string class_registry_path(std::u16string_view class_guid);

// Installs module_file as the service's driver, of device class `device_class`.
// Throws std::runtime_error.
void install_driver(reg::Database& registry, const std::filesystem::path& state_directory,
                    std::u16string_view service, const std::filesystem::path& module_file,
                    const DeviceClass& device_class);

// Whether the service key names an image whose file is there, and its device
// class is recorded with the property-page provider `device_class` names.
bool driver_installed(reg::Database& registry, const std::filesystem::path& state_directory,
                      std::u16string_view service, const DeviceClass& device_class);

// The driver module of the kernel host's own package, found relative to the
// program's file (installed: ../lib/zyn48/Zyn48ios.so; or in the build tree).
// Throws std::runtime_error naming the places looked at when none is there.
std::filesystem::path package_driver_module();

// The file an image path names: "\SystemRoot\..." in the state directory,
// a relative path likewise, an absolute path as it is.
std::filesystem::path image_file(std::u16string_view image_path, const std::filesystem::path& state_directory);

// A loaded driver module.
class DriverModule {
 public:
  // Loads the module the service's image path names and finds its entry.
  // Throws std::runtime_error naming the file and the reason.
  DriverModule(reg::Database& registry, const std::filesystem::path& state_directory, std::u16string_view service);
  ~DriverModule();
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  kf::DriverEntry entry() const { return entry_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  void* handle_ = nullptr;
  kf::DriverEntry entry_ = nullptr;
};

}  // namespace zyn::khost
