#pragma once
// A board as the test panels drive it: through its library, loaded as a
// data-acquisition host loads it (the board key's "DriverName", then
// DriverInitialize fills the host's table; the entry points without a slot by
// name), opened for control or for reading only. Every call goes through the
// library's exports, so the panels are also a live test of them.
#include <cstdint>
#include <memory>
#include <string>

#include "zyn48io.h"
#include "zyn48io_host.h"

namespace zyn::devices {

struct LibraryEntries {
  decltype(&ZynEventGetHandle) event_get_handle = nullptr;
  decltype(&ZynEventGetLastStatus) event_get_last_status = nullptr;
  decltype(&ZynEventClearFlag) event_clear_flag = nullptr;
  decltype(&ZynPropertyRead) property_read = nullptr;
  decltype(&ZynPropertyWrite) property_write = nullptr;
  decltype(&ZynDeviceOpen) device_open = nullptr;
  decltype(&ZynDeviceClose) device_close = nullptr;
  decltype(&ZynDeviceGetFuncHandle) device_get_func_handle = nullptr;
  decltype(&ZynDiReadPorts) di_read_ports = nullptr;
  decltype(&ZynDoWritePorts) do_write_ports = nullptr;
  decltype(&ZynDoReadBackPorts) do_read_back_ports = nullptr;
  decltype(&ZynDioWriteDoBit) dio_write_do_bit = nullptr;
  decltype(&ZynDiSnapStart) di_snap_start = nullptr;
  decltype(&ZynDiSnapStop) di_snap_stop = nullptr;
  decltype(&ZynCounterReset) counter_reset = nullptr;
  decltype(&ZynCounterRead) counter_read = nullptr;
  decltype(&ZynEventCountStart) event_count_start = nullptr;
  decltype(&ZynEventCountRead) event_count_read = nullptr;
  decltype(&ZynFrequencyMeasureStart) frequency_measure_start = nullptr;
  decltype(&ZynFrequencyMeasureRead) frequency_measure_read = nullptr;
  decltype(&ZynPwmInStart) pwm_in_start = nullptr;
  decltype(&ZynPwmInRead) pwm_in_read = nullptr;
  // Exported by name only.
  decltype(&ZynTimerPulseStart) timer_pulse_start = nullptr;
  decltype(&ZynTimerPulseSetPeriod) timer_pulse_set_period = nullptr;
  decltype(&ZynEventGetCounts) event_get_counts = nullptr;
  decltype(&ZynDiSnapRead) di_snap_read = nullptr;
};

enum class BoardAccess { ReadOnly, Control };

class LibraryBoard {
 public:
  // Opens board `number` through its library. Null with `result` and a
  // sentence in `problem` when it cannot be opened (CONTROL_ACCESS_TAKEN when
  // another process controls it).
  static std::unique_ptr<LibraryBoard> open(int number, BoardAccess access, ZynResult& result, std::string& problem);
  ~LibraryBoard();
  LibraryBoard(const LibraryBoard&) = delete;
  LibraryBoard& operator=(const LibraryBoard&) = delete;

  const LibraryEntries& call() const { return entries_; }
  int number() const { return number_; }
  BoardAccess access() const { return access_; }
  ZynHandle dio() const { return dio_; }
  ZynHandle counter() const { return counter_; }
  std::uint32_t di_ports() const { return di_ports_; }
  std::uint32_t do_ports() const { return do_ports_; }
  std::uint32_t counter_channels() const { return counter_channels_; }

  // A request that changes nothing (a count read): its result says whether the
  // board is still there, which the mapped port registers cannot tell.
  ZynResult probe() const;

 private:
  LibraryBoard(int number, BoardAccess access, const LibraryEntries& entries)
      : number_(number), access_(access), entries_(entries) {}
  ZynResult attach(std::string& problem);

  int number_;
  BoardAccess access_;
  LibraryEntries entries_;
  ZynHandle device_ = nullptr;
  ZynHandle dio_ = nullptr;
  ZynHandle counter_ = nullptr;
  std::uint32_t di_ports_ = 0;
  std::uint32_t do_ports_ = 0;
  std::uint32_t counter_channels_ = 0;
};

// What a result means, for the panels' messages: "another process controls the board (0xE0000010)".
std::string result_text(ZynResult result);

}  // namespace zyn::devices
