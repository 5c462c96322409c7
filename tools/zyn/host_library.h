#pragma once
// The library as a data-acquisition host reaches it, through the host loader
// (zyn48io_host.h): the board key's "DriverName" names it, the loader loads it
// and DriverInitialize fills the host's table; from then on every board
// operation goes through the table's entry points.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zyn48io.h"
#include "zyn48io_host.h"

namespace zyn::cli {

struct EntryPoints {
  decltype(&ZynEventGetHandle) event_get_handle = nullptr;
  decltype(&ZynEventGetLastStatus) event_get_last_status = nullptr;
  decltype(&ZynEventClearFlag) event_clear_flag = nullptr;
  decltype(&ZynPropertyRead) property_read = nullptr;
  decltype(&ZynPropertyReadFromRegistry) property_read_from_registry = nullptr;
  decltype(&ZynPropertyWrite) property_write = nullptr;
  decltype(&ZynPropertyWriteToRegistry) property_write_to_registry = nullptr;
  decltype(&ZynDeviceOpen) device_open = nullptr;
  decltype(&ZynDeviceClose) device_close = nullptr;
  decltype(&ZynDeviceReset) device_reset = nullptr;
  decltype(&ZynDeviceGetFuncHandle) device_get_func_handle = nullptr;
  decltype(&ZynDeviceReadPorts) device_read_ports = nullptr;
  decltype(&ZynDeviceWritePorts) device_write_ports = nullptr;
  decltype(&ZynDeviceShowConfigDlgBox) device_show_config_dlg_box = nullptr;
  ZynDeviceReadUserAreaFn device_read_user_area = nullptr;
  ZynDeviceWriteUserAreaFn device_write_user_area = nullptr;

  decltype(&ZynDiReadPorts) di_read_ports = nullptr;
  decltype(&ZynDoWritePorts) do_write_ports = nullptr;
  decltype(&ZynDoReadBackPorts) do_read_back_ports = nullptr;
  decltype(&ZynDioWriteDoBit) dio_write_do_bit = nullptr;
  decltype(&ZynDiSnapStart) di_snap_start = nullptr;
  decltype(&ZynDiSnapStop) di_snap_stop = nullptr;

  decltype(&ZynCounterReset) counter_reset = nullptr;
  decltype(&ZynCounterRead) counter_read = nullptr;
  decltype(&ZynCounterStart) counter_start = nullptr;
  decltype(&ZynEventCountStart) event_count_start = nullptr;
  decltype(&ZynEventCountRead) event_count_read = nullptr;
  decltype(&ZynFrequencyMeasureStart) frequency_measure_start = nullptr;
  decltype(&ZynFrequencyMeasureRead) frequency_measure_read = nullptr;
  decltype(&ZynPwmInStart) pwm_in_start = nullptr;
  decltype(&ZynPwmInRead) pwm_in_read = nullptr;
  // Exported by name only: the library gives them no slot in the table.
  decltype(&ZynTimerPulseStart) timer_pulse_start = nullptr;
  decltype(&ZynTimerPulseSetPeriod) timer_pulse_set_period = nullptr;
  decltype(&ZynEventGetCounts) event_get_counts = nullptr;
  decltype(&ZynDiSnapRead) di_snap_read = nullptr;
  decltype(&ZynFirmwareCheck) firmware_check = nullptr;
  decltype(&ZynFirmwareDownload) firmware_download = nullptr;
  decltype(&ZynSettingsApplyFailures) settings_apply_failures = nullptr;
};

class HostLibrary {
 public:
  // The library named by the "DriverName" value of the board's key, loaded and
  // initialised. Libraries are loaded once per name. Throws ToolError.
  static std::shared_ptr<HostLibrary> for_device(int device_number);

  const EntryPoints& entries() const { return entries_; }
  ~HostLibrary();
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  const std::string& driver_name() const { return driver_name_; }
  std::string file() const { return ZynHostLibraryFile(library_); }

  // The entry point, or a ToolError (function not supported) naming it when the
  // library offers none.
  template <class Fn>
  static Fn require(Fn entry, const char* name) {
    if (entry == nullptr) missing(name);
    return entry;
  }

 private:
  HostLibrary(ZynHostLibrary* library, const std::array<void*, ZYN_HOST_TABLE_SLOTS>& table, std::string driver_name);
  [[noreturn]] static void missing(const char* name);

  ZynHostLibrary* library_;
  std::string driver_name_;
  EntryPoints entries_;
};

// The device numbers of the boards the system database knows ("Device%03d" keys), ascending.
std::vector<int> registered_device_numbers();

// The key path of a board: SYSTEM\CurrentControlSet\Services\KORVEX\Device007
// (read by zyn for what the host loader does not answer: where a board sits).
std::u16string device_key_path(int device_number);

}  // namespace zyn::cli
