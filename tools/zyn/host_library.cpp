/*
 * Turns a board's device number into a loaded, initialised host library and keeps one per driver
 * name. for_device first asks the host loader for the board's driver name. It then returns the
 * cached HostLibrary for that name, or loads the library with ZynHostLoad, which fills a table of
 * entry-point slots. The constructor copies those slots, plus a few procedures looked up by
 * exported name, into EntryPoints. Loader error codes become ToolError messages and result codes
 * that tell apart a missing board, a missing database, a missing file and an incompatible library.
 */
#include "host_library.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "kernel_host_control.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// Parent key of every board key; device_key_path appends a Device part to it.
constexpr std::u16string_view kFamilyPath = u"SYSTEM\\CurrentControlSet\\Services\\KORVEX";

template <class Fn>
void take(const std::array<void*, ZYN_HOST_TABLE_SLOTS>& table, std::uint32_t slot, Fn& entry) {
  // The slot's pointer is reinterpreted as the member's function-pointer type; slot must lie below
  // ZYN_HOST_TABLE_SLOTS, since std::array's operator[] does not check it.
  entry = reinterpret_cast<Fn>(table[slot]);
}

[[noreturn]] void no_database() {
  // Raised when listing the boards reports ZYN_HOST_ERROR_NOT_FOUND, so the message points at `zyn
  // kernel start` rather than at one board.
  throw ToolError("no system database in " + state_directory_text() +
                      ": no board has been brought up here (start the kernel host with `zyn kernel start`)",
                  ZYN_RESULT_CONFIG_NOT_FOUND);
}

std::string board_text(int device_number) { return "board " + std::to_string(device_number); }

std::string driver_name_of(int device_number) {
  // The first attempt uses 256 bytes. On ZYN_HOST_ERROR_BUFFER_TOO_SMALL the loader has reported
  // the needed length, so the buffer is resized to it and the call is repeated once.
  std::vector<char> name(256);
  std::uint32_t length = 0;
  std::uint32_t error = ZynHostDriverName(device_number, name.data(), static_cast<std::uint32_t>(name.size()), &length);
  if (error == ZYN_HOST_ERROR_BUFFER_TOO_SMALL) {
    name.resize(length);
    error = ZynHostDriverName(device_number, name.data(), length, &length);
  }
  // Built from name.data(), so the string ends at the first NUL and the unused tail of the buffer
  // is dropped.
  if (error == 0) return name.data();
  // On failure the board list tells the two causes apart: a number absent from the database is
  // DEVICE_NOT_FOUND, while a listed board whose key lacks DriverName is CONFIG_NOT_FOUND. Listing
  // can itself throw the no-database error.
  const std::vector<int> boards = registered_device_numbers();
  if (std::find(boards.begin(), boards.end(), device_number) == boards.end()) {
    throw ToolError("no board with device number " + std::to_string(device_number) + " in the system database",
                    ZYN_RESULT_DEVICE_NOT_FOUND);
  }
  throw ToolError("the key of " + board_text(device_number) + " names no library (value DriverName)",
                  ZYN_RESULT_CONFIG_NOT_FOUND);
}

std::string folded(std::string text) {
  // Lower-cases byte by byte through unsigned char, because std::tolower on a negative char is
  // undefined. This is the cache key, so Board.DLL and board.dll map to one loaded library.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::u16string device_key_path(int device_number) {
  char name[16];
  // The number is padded to at least three digits: 42 gives \Device042 and 1234 gives \Device1234.
  std::snprintf(name, sizeof name, "\\Device%03d", device_number);
  return std::u16string(kFamilyPath) + to_utf16(name);
}

std::vector<int> registered_device_numbers() {
  // Same two-pass pattern as driver_name_of: 64 entries first, then exactly count entries when the
  // loader says they do not fit.
  std::vector<std::int32_t> numbers(64);
  std::uint32_t count = 0;
  std::uint32_t error = ZynHostListBoards(numbers.data(), static_cast<std::uint32_t>(numbers.size()), &count);
  if (error == ZYN_HOST_ERROR_BUFFER_TOO_SMALL) {
    numbers.resize(count);
    error = ZynHostListBoards(numbers.data(), count, &count);
  }
  if (error == ZYN_HOST_ERROR_NOT_FOUND) no_database();
  if (error != 0) throw ToolError(std::string("listing the boards: ") + ZynHostErrorText(error));
  // Shrinks to the count actually written, so a first pass that fit returns only the filled
  // entries, not 64.
  numbers.resize(count);
  return {numbers.begin(), numbers.end()};
}

std::shared_ptr<HostLibrary> HostLibrary::for_device(int device_number) {
  // Lives for the whole program, so every HostLibrary it holds stays loaded until static
  // destruction. Boards sharing a driver name share one object.
  static std::map<std::string, std::shared_ptr<HostLibrary>> loaded;
  // The driver name is queried on every call, even for a cached library, so a board without a key
  // or without DriverName throws before the cache is consulted.
  const std::string name = driver_name_of(device_number);
  if (auto found = loaded.find(folded(name)); found != loaded.end()) return found->second;

  // Zero-initialised, so any slot DriverInitialize does not fill stays null.
  std::array<void*, ZYN_HOST_TABLE_SLOTS> table{};
  ZynHostLibrary* library = nullptr;
  const std::uint32_t error = ZynHostLoad(device_number, ZYN_HOST_TABLE_BYTES, table.data(), &library);
  const std::string what = "cannot load the library " + name + " named by " + board_text(device_number);
  switch (error) {
    case 0:
      break;
    case ZYN_HOST_ERROR_MODULE_NOT_FOUND:
      // Builds the expected file name by dropping the last extension and adding lib and .so, so
      // Board.dll gives libBoard.so. A name with no dot is kept whole, because rfind returns npos
      // and substr then takes everything.
      throw ToolError(what + ": no file lib" + name.substr(0, name.rfind('.')) +
                          ".so in $ZYN_LIBRARY_PATH, beside zyn or in the package's library folder",
                      ZYN_RESULT_SYSTEM_ERROR);
    case ZYN_HOST_ERROR_BAD_LIBRARY:
    case ZYN_HOST_ERROR_NO_ENTRY_POINT:
      throw ToolError(what + ": " + ZynHostErrorText(error), ZYN_RESULT_INCOMPATIBLE);
    // NOT_FOUND here comes after driver_name_of succeeded, so the board's key existed a moment
    // before.
    case ZYN_HOST_ERROR_NOT_FOUND:
      throw ToolError(what + ": its key went away", ZYN_RESULT_DEVICE_NOT_FOUND);
    default:
      // Any other code is taken as the refusal of DriverInitialize and is passed on as the
      // ToolError's result code.
      throw ToolError(what + ": DriverInitialize refused the host table", error);
  }
  // Uses new rather than std::make_shared because the constructor is private.
  std::shared_ptr<HostLibrary> host(new HostLibrary(library, table, name));
  // Keyed by the folded name to match the lookup above; driver_name_ keeps the name as the loader
  // gave it.
  loaded.emplace(folded(name), host);
  return host;
}

HostLibrary::HostLibrary(ZynHostLibrary* library, const std::array<void*, ZYN_HOST_TABLE_SLOTS>& table,
                         std::string driver_name)
    : library_(library), driver_name_(std::move(driver_name)) {
  // Each numbered slot comes straight from the table DriverInitialize filled. A slot left null
  // stays null and makes require throw when that entry is used.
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
  // These procedures have no slot, so they are looked up by exported name in the loaded library.
  entries_.timer_pulse_start =
      reinterpret_cast<decltype(&ZynTimerPulseStart)>(ZynHostProcedure(library_, "ZynTimerPulseStart"));
  entries_.timer_pulse_set_period =
      reinterpret_cast<decltype(&ZynTimerPulseSetPeriod)>(ZynHostProcedure(library_, "ZynTimerPulseSetPeriod"));
  entries_.event_get_counts =
      reinterpret_cast<decltype(&ZynEventGetCounts)>(ZynHostProcedure(library_, "ZynEventGetCounts"));
  entries_.di_snap_read = reinterpret_cast<decltype(&ZynDiSnapRead)>(ZynHostProcedure(library_, "ZynDiSnapRead"));
  entries_.firmware_check =
      reinterpret_cast<decltype(&ZynFirmwareCheck)>(ZynHostProcedure(library_, "ZynFirmwareCheck"));
  entries_.firmware_download =
      reinterpret_cast<decltype(&ZynFirmwareDownload)>(ZynHostProcedure(library_, "ZynFirmwareDownload"));
  entries_.settings_apply_failures =
      reinterpret_cast<decltype(&ZynSettingsApplyFailures)>(ZynHostProcedure(library_, "ZynSettingsApplyFailures"));
}

// Copying is deleted, so each loaded handle is unloaded once, when the last shared_ptr to it
// (normally the cache's) goes.
HostLibrary::~HostLibrary() { ZynHostUnload(library_); }

void HostLibrary::missing(const char* name) {
  throw ToolError(std::string("the library offers no entry point ") + name, ZYN_RESULT_FUNCTION_NOT_SUPPORTED);
}

}  // namespace zyn::cli
