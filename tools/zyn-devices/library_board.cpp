/*
 * Loads a board's library through the host loader and takes 26 entry points: 22 from the table
 * slots the loader fills and 4 by exported name. It refuses a library that lacks any of them and
 * keeps the entries of each library file for the rest of the run. LibraryBoard::open then opens
 * the device and takes its DIO and counter function handles. It reads the highest counter channel
 * and probes how many DI and DO ports a one-port range read accepts. The destructor closes the
 * device.
 */
#include "library_board.h"

#include <array>
#include <map>

#include "result_names.h"

namespace zyn::devices {

namespace {

using Table = std::array<void*, ZYN_HOST_TABLE_SLOTS>;

// Casts the slot's pointer to the member's function type. A slot the loader left unfilled stays
// null because the table starts zeroed, and complete() then rejects the library.
template <class Fn>
void take(const Table& table, std::uint32_t slot, Fn& entry) {
  entry = reinterpret_cast<Fn>(table[slot]);
}

// Takes whatever ZynHostProcedure returns for the name; complete() checks the result for null.
template <class Fn>
void take(const ZynHostLibrary* library, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(ZynHostProcedure(library, name));
}

LibraryEntries entries_of(const ZynHostLibrary* library, const Table& table) {
  LibraryEntries e;
  take(table, ZYN_SLOT_EVENT_GET_HANDLE, e.event_get_handle);
  take(table, ZYN_SLOT_EVENT_GET_LAST_STATUS, e.event_get_last_status);
  take(table, ZYN_SLOT_EVENT_CLEAR_FLAG, e.event_clear_flag);
  take(table, ZYN_SLOT_PROPERTY_READ, e.property_read);
  take(table, ZYN_SLOT_PROPERTY_WRITE, e.property_write);
  take(table, ZYN_SLOT_DEVICE_OPEN, e.device_open);
  take(table, ZYN_SLOT_DEVICE_CLOSE, e.device_close);
  take(table, ZYN_SLOT_DEVICE_GET_FUNC_HANDLE, e.device_get_func_handle);
  take(table, ZYN_SLOT_DI_READ_PORTS, e.di_read_ports);
  take(table, ZYN_SLOT_DO_WRITE_PORTS, e.do_write_ports);
  take(table, ZYN_SLOT_DO_READ_BACK_PORTS, e.do_read_back_ports);
  take(table, ZYN_SLOT_DIO_WRITE_DO_BIT, e.dio_write_do_bit);
  take(table, ZYN_SLOT_DI_SNAP_START, e.di_snap_start);
  take(table, ZYN_SLOT_DI_SNAP_STOP, e.di_snap_stop);
  take(table, ZYN_SLOT_COUNTER_RESET, e.counter_reset);
  take(table, ZYN_SLOT_COUNTER_READ, e.counter_read);
  take(table, ZYN_SLOT_EVENT_COUNT_START, e.event_count_start);
  take(table, ZYN_SLOT_EVENT_COUNT_READ, e.event_count_read);
  take(table, ZYN_SLOT_FREQUENCY_MEASURE_START, e.frequency_measure_start);
  take(table, ZYN_SLOT_FREQUENCY_MEASURE_READ, e.frequency_measure_read);
  take(table, ZYN_SLOT_PWM_IN_START, e.pwm_in_start);
  take(table, ZYN_SLOT_PWM_IN_READ, e.pwm_in_read);
  take(library, "ZynTimerPulseStart", e.timer_pulse_start);
  take(library, "ZynTimerPulseSetPeriod", e.timer_pulse_set_period);
  take(library, "ZynEventGetCounts", e.event_get_counts);
  take(library, "ZynDiSnapRead", e.di_snap_read);
  return e;
}

// Every entry point the panels call; a library without one of them cannot serve them.
bool complete(const LibraryEntries& e) {
  // This list must name every LibraryEntries member. More than 26 initialisers fails to compile,
  // but a member left out of the list is never checked.
  const std::array<const void*, 26> all{
      reinterpret_cast<const void*>(e.event_get_handle),       reinterpret_cast<const void*>(e.event_get_last_status),
      reinterpret_cast<const void*>(e.event_clear_flag),       reinterpret_cast<const void*>(e.property_read),
      reinterpret_cast<const void*>(e.property_write),         reinterpret_cast<const void*>(e.device_open),
      reinterpret_cast<const void*>(e.device_close),           reinterpret_cast<const void*>(e.device_get_func_handle),
      reinterpret_cast<const void*>(e.di_read_ports),          reinterpret_cast<const void*>(e.do_write_ports),
      reinterpret_cast<const void*>(e.do_read_back_ports),     reinterpret_cast<const void*>(e.dio_write_do_bit),
      reinterpret_cast<const void*>(e.di_snap_start),          reinterpret_cast<const void*>(e.di_snap_stop),
      reinterpret_cast<const void*>(e.counter_reset),          reinterpret_cast<const void*>(e.counter_read),
      reinterpret_cast<const void*>(e.event_count_start),      reinterpret_cast<const void*>(e.event_count_read),
      reinterpret_cast<const void*>(e.frequency_measure_start), reinterpret_cast<const void*>(e.frequency_measure_read),
      reinterpret_cast<const void*>(e.pwm_in_start),           reinterpret_cast<const void*>(e.pwm_in_read),
      reinterpret_cast<const void*>(e.timer_pulse_start),      reinterpret_cast<const void*>(e.timer_pulse_set_period),
      reinterpret_cast<const void*>(e.event_get_counts),       reinterpret_cast<const void*>(e.di_snap_read)};
  for (const void* entry : all)
    if (entry == nullptr) return false;
  return true;
}

// Libraries stay loaded while the program runs, one per file: a panel that
// reopens its board after a restart finds its library as it left it.
bool load_entries(int number, LibraryEntries& entries, std::string& problem) {
  // The key is the library file, so board numbers served by the same file share one set of
  // entries.
  static std::map<std::string, LibraryEntries> loaded;
  // Zeroing the table makes every slot the library does not fill read as null.
  Table table{};
  ZynHostLibrary* library = nullptr;
  if (const std::uint32_t error = ZynHostLoad(number, ZYN_HOST_TABLE_BYTES, table.data(), &library); error != 0) {
    problem = "the library of board " + std::to_string(number) + " cannot be loaded: " + ZynHostErrorText(error);
    return false;
  }
  const std::string file = ZynHostLibraryFile(library);
  // The file is already loaded, so this second load is dropped and the entries cached from the
  // first load, which stays loaded, are reused.
  if (const auto found = loaded.find(file); found != loaded.end()) {
    ZynHostUnload(library);
    entries = found->second;
    return true;
  }
  entries = entries_of(library, table);
  // An incomplete library is unloaded and not cached, so a later open tries to load it again.
  if (!complete(entries)) {
    ZynHostUnload(library);
    problem = file + " lacks entry points the test panels use";
    return false;
  }
  loaded.emplace(file, entries);
  return true;
}

// The number of ports a range read answers for: the first start port the
// library wraps (and says so) is the port count.
template <class Read>
std::uint32_t probe_ports(Read read, ZynHandle dio) {
  // Reads one port at a time from port 0 and stops at the first start port that does not answer
  // OK, at most 256. For example, a six-port input bank answers ports 0 to 5, fails at 6 and gives
  // 6.
  std::uint8_t byte = 0;
  std::uint32_t port = 0;
  while (port < 256 && read(dio, port, 1, &byte) == ZYN_RESULT_OK) ++port;
  return port;
}

}  // namespace

std::string result_text(ZynResult result) { return cli::result_meaning(result) + " (" + cli::result_value(result) + ")"; }

std::unique_ptr<LibraryBoard> LibraryBoard::open(int number, BoardAccess access, ZynResult& result,
                                                 std::string& problem) {
  LibraryEntries entries;
  // No library call produced a result here, so the failure is reported as a system error, with the
  // loader's sentence in problem.
  if (!load_entries(number, entries, problem)) {
    result = ZYN_RESULT_SYSTEM_ERROR;
    return nullptr;
  }
  std::unique_ptr<LibraryBoard> board(new LibraryBoard(number, access, entries));
  // On failure the unique_ptr goes out of scope, and its destructor closes any device attach
  // opened.
  result = board->attach(problem);
  if (result != ZYN_RESULT_OK) return nullptr;
  return board;
}

ZynResult LibraryBoard::attach(std::string& problem) {
  const std::string board = "board " + std::to_string(number_);
  ZynResult result =
      entries_.device_open(number_, access_ == BoardAccess::Control ? ZYN_OPEN_CONTROL : ZYN_OPEN_READ_ONLY, &device_);
  if (result != ZYN_RESULT_OK) {
    problem = board + " cannot be opened: " + result_text(result);
    return result;
  }
  // Each step runs only when the previous one succeeded, so one message covers the DIO handle, the
  // counter handle and the channel read.
  result = entries_.device_get_func_handle(device_, ZYN_KIND_DIO, 0, &dio_);
  if (result == ZYN_RESULT_OK) result = entries_.device_get_func_handle(device_, ZYN_KIND_COUNTER, 0, &counter_);
  std::int32_t highest_channel = -1;
  if (result == ZYN_RESULT_OK)
    result = entries_.property_read(counter_, ZYN_PROP_CHANNEL_NUMBER_MAX, sizeof highest_channel, &highest_channel,
                                    nullptr, nullptr);
  if (result != ZYN_RESULT_OK) {
    problem = board + " answers no digital I/O or counter function: " + result_text(result);
    return result;
  }
  di_ports_ = probe_ports(entries_.di_read_ports, dio_);
  do_ports_ = probe_ports(entries_.do_read_back_ports, dio_);
  // A highest channel of -1 (left unchanged or reported) gives 0 channels; 3 gives 4.
  counter_channels_ = highest_channel < 0 ? 0 : static_cast<std::uint32_t>(highest_channel) + 1;
  return ZYN_RESULT_OK;
}

LibraryBoard::~LibraryBoard() {
  // Closes only a device that device_open stored; device_ stays null when no device was opened.
  if (device_ != nullptr) entries_.device_close(device_);
}

ZynResult LibraryBoard::probe() const {
  std::uint32_t value = 0;
  // Reads one count from channel 0 and discards the value; only the result matters.
  return entries_.counter_read(counter_, 0, 1, &value, nullptr);
}

}  // namespace zyn::devices
