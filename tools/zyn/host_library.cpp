#include "host_library.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>

#include "platform/registry/database.h"
#include "platform/state_dir.h"
#include "platform/user/registry.h"
#include "result_names.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

constexpr std::u16string_view kFamilyPath = u"SYSTEM\\CurrentControlSet\\Services\\KORVEX";

template <class Fn>
void take(const std::array<void*, ZYN_HOST_TABLE_SLOTS>& table, std::uint32_t slot, Fn& entry) {
  entry = reinterpret_cast<Fn>(table[slot]);
}

[[noreturn]] void no_database() {
  throw ToolError("no system database in " + platform::state_directory().string() +
                      ": no board has been brought up here (start the kernel host with `zyn kernel start`)",
                  ZYN_RESULT_CONFIG_NOT_FOUND);
}

std::string driver_name_of(int device_number) {
  const std::filesystem::path database = platform::state_directory() / reg::Database::kFileName;
  if (!std::filesystem::exists(database)) no_database();
  user::RegistryKey key;
  if (user::RegistryKey::open(device_key_path(device_number), key) != win::kSuccess) {
    throw ToolError("no board with device number " + std::to_string(device_number) + " in the system database",
                    ZYN_RESULT_DEVICE_NOT_FOUND);
  }
  std::array<std::byte, 512> buffer{};
  user::ValueInfo info;
  const win::ErrorCode error = key.query_value(u"DriverName", buffer, info);
  if (error != win::kSuccess || info.type != 1 || info.length < 2) {
    throw ToolError("the key of board " + std::to_string(device_number) + " names no library (value DriverName)",
                    ZYN_RESULT_CONFIG_NOT_FOUND);
  }
  std::u16string name(info.length / 2, u'\0');
  std::memcpy(name.data(), buffer.data(), name.size() * 2);
  name.erase(std::find(name.begin(), name.end(), u'\0'), name.end());
  return to_utf8(name);
}

}  // namespace

std::u16string device_key_path(int device_number) {
  char name[16];
  std::snprintf(name, sizeof name, "\\Device%03d", device_number);
  return std::u16string(kFamilyPath) + to_utf16(name);
}

std::vector<int> registered_device_numbers() {
  const std::filesystem::path database = platform::state_directory() / reg::Database::kFileName;
  if (!std::filesystem::exists(database)) no_database();
  std::vector<int> numbers;
  user::RegistryKey family;
  if (user::RegistryKey::open(kFamilyPath, family) != win::kSuccess) return numbers;
  std::u16string name;
  for (std::uint32_t index = 0; family.enumerate_subkey(index, name) == win::kSuccess; ++index) {
    const std::string text = to_utf8(name);
    if (text.size() != 9 || text.compare(0, 6, "Device") != 0) continue;
    if (!std::all_of(text.begin() + 6, text.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    numbers.push_back(std::stoi(text.substr(6)));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::shared_ptr<HostLibrary> HostLibrary::for_device(int device_number) {
  static std::map<std::string, std::shared_ptr<HostLibrary>> loaded;
  const std::string name = driver_name_of(device_number);
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
  if (auto found = loaded.find(folded); found != loaded.end()) return found->second;

  std::unique_ptr<user::LoadedLibrary> library;
  const win::ErrorCode error = user::LoadedLibrary::load(to_utf16(name), library);
  if (error != win::kSuccess) {
    throw ToolError("cannot load the library " + name + " named by board " + std::to_string(device_number) +
                        " (error " + std::to_string(error) +
                        "; set ZYN_LIBRARY_PATH to the folder that holds its file)",
                    ZYN_RESULT_SYSTEM_ERROR);
  }
  std::shared_ptr<HostLibrary> host(new HostLibrary(std::move(library), name));
  loaded.emplace(folded, host);
  return host;
}

HostLibrary::HostLibrary(std::unique_ptr<user::LoadedLibrary> library, std::string driver_name)
    : library_(std::move(library)), driver_name_(std::move(driver_name)) {
  const auto initialize = reinterpret_cast<decltype(&DriverInitialize)>(library_->procedure("DriverInitialize"));
  if (initialize == nullptr) {
    throw ToolError(library_->file().string() + " has no entry point DriverInitialize", ZYN_RESULT_INCOMPATIBLE);
  }
  std::array<void*, ZYN_HOST_TABLE_SLOTS> table{};
  const ZynResult result = initialize(ZYN_HOST_TABLE_BYTES, table.data());
  if (result != ZYN_RESULT_OK) throw ToolError("DriverInitialize refused the host table", result);

  take(table, ZYN_SLOT_EVENT_GET_HANDLE, entries_.event_get_handle);
  take(table, ZYN_SLOT_EVENT_GET_LAST_STATUS, entries_.event_get_last_status);
  take(table, ZYN_SLOT_EVENT_CLEAR_FLAG, entries_.event_clear_flag);
  take(table, ZYN_SLOT_PROPERTY_READ, entries_.property_read);
  take(table, ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY, entries_.property_read_from_registry);
  take(table, ZYN_SLOT_PROPERTY_WRITE, entries_.property_write);
  take(table, ZYN_SLOT_PROPERTY_WRITE_TO_REGISTRY, entries_.property_write_to_registry);
  take(table, ZYN_SLOT_DEVICE_OPEN, entries_.device_open);
  take(table, ZYN_SLOT_DEVICE_CLOSE, entries_.device_close);
  take(table, ZYN_SLOT_DEVICE_RESET, entries_.device_reset);
  take(table, ZYN_SLOT_DEVICE_GET_FUNC_HANDLE, entries_.device_get_func_handle);
  take(table, ZYN_SLOT_DEVICE_READ_PORTS, entries_.device_read_ports);
  take(table, ZYN_SLOT_DEVICE_WRITE_PORTS, entries_.device_write_ports);
  take(table, ZYN_SLOT_DEVICE_SHOW_CONFIG_DLG_BOX, entries_.device_show_config_dlg_box);
  take(table, ZYN_SLOT_DEVICE_READ_USER_AREA, entries_.device_read_user_area);
  take(table, ZYN_SLOT_DEVICE_WRITE_USER_AREA, entries_.device_write_user_area);
  take(table, ZYN_SLOT_DI_READ_PORTS, entries_.di_read_ports);
  take(table, ZYN_SLOT_DO_WRITE_PORTS, entries_.do_write_ports);
  take(table, ZYN_SLOT_DO_READ_BACK_PORTS, entries_.do_read_back_ports);
  take(table, ZYN_SLOT_DIO_WRITE_DO_BIT, entries_.dio_write_do_bit);
  take(table, ZYN_SLOT_DI_SNAP_START, entries_.di_snap_start);
  take(table, ZYN_SLOT_DI_SNAP_STOP, entries_.di_snap_stop);
  take(table, ZYN_SLOT_COUNTER_RESET, entries_.counter_reset);
  take(table, ZYN_SLOT_COUNTER_READ, entries_.counter_read);
  take(table, ZYN_SLOT_COUNTER_START, entries_.counter_start);
  take(table, ZYN_SLOT_EVENT_COUNT_START, entries_.event_count_start);
  take(table, ZYN_SLOT_EVENT_COUNT_READ, entries_.event_count_read);
  take(table, ZYN_SLOT_FREQUENCY_MEASURE_START, entries_.frequency_measure_start);
  take(table, ZYN_SLOT_FREQUENCY_MEASURE_READ, entries_.frequency_measure_read);
  take(table, ZYN_SLOT_PWM_IN_START, entries_.pwm_in_start);
  take(table, ZYN_SLOT_PWM_IN_READ, entries_.pwm_in_read);
  entries_.timer_pulse_start = reinterpret_cast<decltype(&ZynTimerPulseStart)>(library_->procedure("ZynTimerPulseStart"));
}

void HostLibrary::missing(const char* name) {
  throw ToolError(std::string("the library offers no entry point ") + name, ZYN_RESULT_FUNCTION_NOT_SUPPORTED);
}

}  // namespace zyn::cli
