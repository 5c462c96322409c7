#include "platform/kernel/host/driver_service.h"

#include <dlfcn.h>

#include <optional>
#include <stdexcept>

#include "common/board_device_class.h"
#include "platform/kernel/driver_module.h"

namespace zyn::khost {

namespace {

constexpr std::u16string_view kImagePath = u"ImagePath";
// The same prefix that image_file matches, once backslashes have become slashes.
constexpr std::u16string_view kSystemRoot = u"\\SystemRoot\\";
// Service type 1: a kernel driver.
constexpr std::uint32_t kKernelDriver = 1;

// Widens byte by byte without decoding, so only an ASCII file name keeps its characters.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Throws on any character above 0x7F rather than dropping it; image_file calls this, so
// driver_installed and DriverModule can throw through it.
std::string narrow(std::u16string_view text) {
  std::string result;
  for (char16_t c : text) {
    if (c > 0x7F) throw std::runtime_error("the driver's image path holds a character outside ASCII");
    result.push_back(static_cast<char>(c));
  }
  return result;
}

// A text value of an open key; nullopt when it is missing or no text.
std::optional<std::u16string> text_value(reg::Database& registry, const reg::Key& key, std::u16string_view name) {
  // The value is read into a 1024-byte buffer, and only the first info.length bytes are decoded.
  std::vector<std::byte> data(1024);
  reg::ValueInfo info;
  // A closed key from service_key, a failed query and a non-text type all give nullopt, so callers
  // cannot tell these cases apart.
  if (!key.is_open() || !nt::is_success(registry.query_value(key, name, data, info)) || info.type != reg::kText)
    return std::nullopt;
  return reg::text_from_data(std::span(data).first(info.length));
}

// The || chain stops at the first failed write: values written before it stay in place, and the
// throw does not undo them. ClassGUID goes into the service key last, after the class key is
// complete.
void record_device_class(reg::Database& registry, reg::Key& service, const DeviceClass& device_class) {
  reg::Key key;
  const nt::Status opened =
      registry.open_key(class_registry_path(device_class.guid), reg::Disposition::kOpenOrCreate, key);
  const auto set_text = [&](const reg::Key& target, std::u16string_view name, std::u16string_view text) {
    return nt::is_success(registry.set_value(target, name, reg::kText, reg::text_data(text)));
  };
  if (!nt::is_success(opened) || !set_text(key, kClassValueName, device_class.name) ||
      !set_text(key, kClassDescriptionValue, device_class.description) ||
      !set_text(key, kPropertyPagesValue, device_class.property_pages) ||
      !set_text(service, kServiceClassValue, device_class.guid)) {
    throw std::runtime_error("cannot record the driver's device class");
  }
}

// Gives a closed Key rather than throwing when the key cannot be opened; callers test is_open.
reg::Key service_key(reg::Database& registry, std::u16string_view service, reg::Disposition disposition) {
  reg::Key key;
  const nt::Status status = registry.open_key(service_registry_path(service), disposition, key);
  if (!nt::is_success(status)) return {};
  return key;
}

}  // namespace

// No separator is added because kServicesPath ends with a backslash: for the service "abc", the
// result is that path followed by "abc".
std::u16string service_registry_path(std::u16string_view service) {
  return std::u16string(kServicesPath) + std::u16string(service);
}

std::u16string class_registry_path(std::u16string_view class_guid) {
  return std::u16string(kClassKeyRoot) + std::u16string(class_guid);
}

void install_driver(reg::Database& registry, const std::filesystem::path& state_directory,
                    std::u16string_view service, const std::filesystem::path& module_file,
                    const DeviceClass& device_class) {
  std::error_code error;
  // canonical fails when module_file does not exist, and it resolves links, so the new link points
  // at the real file by its absolute path.
  const std::filesystem::path source = std::filesystem::canonical(module_file, error);
  if (error) throw std::runtime_error("driver module " + module_file.string() + ": " + error.message());
  const std::filesystem::path drivers = state_directory / "System32" / "Drivers";
  std::filesystem::create_directories(drivers, error);
  if (error) throw std::runtime_error("cannot create " + drivers.string() + ": " + error.message());
  const std::filesystem::path installed = drivers / source.filename();
  // Removing first lets a reinstall replace an earlier link; create_symlink fails when the name is
  // taken.
  std::filesystem::remove(installed, error);
  std::filesystem::create_symlink(source, installed, error);
  if (error) throw std::runtime_error("cannot install " + installed.string() + ": " + error.message());

  reg::Key key = service_key(registry, service, reg::Disposition::kOpenOrCreate);
  // For a source "/opt/m/drv.so" this gives "\SystemRoot\System32\Drivers\drv.so", which
  // image_file maps to <state>/System32/Drivers/drv.so, the link just made.
  const std::u16string image = std::u16string(kSystemRoot) + u"System32\\Drivers\\" + widen(source.filename().string());
  if (!key.is_open() ||
      !nt::is_success(registry.set_value(key, kImagePath, reg::kText, reg::text_data(image))) ||
      !nt::is_success(registry.set_value(key, u"Type", reg::kNumber, reg::number_data(kKernelDriver)))) {
    throw std::runtime_error("cannot write the driver's service key");
  }
  // If this throws, the service key lacks ClassGUID, and driver_installed then reports the driver
  // as not installed.
  record_device_class(registry, key, device_class);
}

bool driver_installed(reg::Database& registry, const std::filesystem::path& state_directory,
                      std::u16string_view service, const DeviceClass& device_class) {
  reg::Key key = service_key(registry, service, reg::Disposition::kOpenExisting);
  const auto image = text_value(registry, key, kImagePath);
  std::error_code error;
  // exists follows the link, so a dangling link counts as absent; an error from exists also counts
  // as absent.
  if (!image || !std::filesystem::exists(image_file(*image, state_directory), error)) return false;
  // An install that predates the class record is installed again, so it gets one.
  if (text_value(registry, key, kServiceClassValue) != device_class.guid) return false;
  reg::Key class_key;
  if (!nt::is_success(registry.open_key(class_registry_path(device_class.guid), reg::Disposition::kOpenExisting,
                                        class_key)))
    return false;
  // Only the property-page provider is compared, not the class name or description, so only a
  // change of provider makes the host install again.
  return text_value(registry, class_key, kPropertyPagesValue) == device_class.property_pages;
}

std::filesystem::path package_driver_module() {
  std::error_code error;
  // /proc/self/exe is the Linux link to the running program's own file.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the kernel host's own file: " + error.message());
  std::string looked_at;
  // The installed layout is tried first and the build tree second; the first candidate that exists
  // is returned.
  for (const char* relative : {ZYN_DRIVER_FROM_INSTALLED_HOST, ZYN_DRIVER_FROM_BUILT_HOST}) {
    // lexically_normal folds ".." segments without touching the filesystem.
    const std::filesystem::path candidate = (program.parent_path() / relative).lexically_normal();
    if (std::filesystem::exists(candidate, error)) return candidate;
    looked_at += (looked_at.empty() ? "" : ", ") + candidate.string();
  }
  throw std::runtime_error("no driver module of this package (looked at " + looked_at + "); give one with --driver");
}

// Examples: "\SystemRoot\System32\Drivers\d.so" gives <state>/System32/Drivers/d.so,
// "Drivers\d.so" gives <state>/Drivers/d.so, and "/usr/lib/d.so" stays as it is. The prefix match
// is case-sensitive.
std::filesystem::path image_file(std::u16string_view image_path, const std::filesystem::path& state_directory) {
  std::string path = narrow(image_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const std::string root = "/SystemRoot/";
  if (path.starts_with(root)) return state_directory / path.substr(root.size());
  if (!path.starts_with('/')) return state_directory / path;
  return path;
}

DriverModule::DriverModule(reg::Database& registry, const std::filesystem::path& state_directory,
                           std::u16string_view service) {
  reg::Key key = service_key(registry, service, reg::Disposition::kOpenExisting);
  std::vector<std::byte> data(1024);
  reg::ValueInfo info;
  if (!key.is_open() || !nt::is_success(registry.query_value(key, kImagePath, data, info))) {
    throw std::runtime_error("the service key of " + narrow(service) + " names no driver image");
  }
  const auto image = reg::text_from_data(std::span(data).first(info.length));
  if (!image) throw std::runtime_error("the image path of " + narrow(service) + " is no text");
  file_ = image_file(*image, state_directory);
  // RTLD_NOW binds every symbol at load, so unresolved symbols fail here rather than at a first
  // call; RTLD_LOCAL keeps the module's symbols from being used to resolve modules loaded later.
  handle_ = ::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error("cannot load driver module " + file_.string() + ": " + ::dlerror());
  // The exported symbol is a function that returns the DriverEntry; calling it gives entry_.
  auto* module_entry = reinterpret_cast<kf::DriverModuleEntry>(::dlsym(handle_, kf::kDriverModuleEntry));
  entry_ = module_entry != nullptr ? module_entry() : nullptr;
  if (entry_ == nullptr) {
    ::dlclose(handle_);
    throw std::runtime_error("driver module " + file_.string() + " exports no " + kf::kDriverModuleEntry);
  }
}

// Copying is deleted, so each handle is closed by exactly one owner.
DriverModule::~DriverModule() { ::dlclose(handle_); }

}  // namespace zyn::khost
