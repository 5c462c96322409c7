/*
 * Holds one board open through its host library for the length of a command. The constructor opens
 * the device for reading or for control; on failure it throws the most specific explanation it can
 * find, then falls back on the result's meaning. The digital-I/O and counter function handles are
 * fetched on first use and kept in the members, and the destructor closes only the device handle.
 * check turns each result into an exception or the adjusted-range flag, and probe_ports counts
 * ports with that flag.
 */
#include "board_session.h"

#include "kernel_host_control.h"
#include "result_names.h"
#include "tool_error.h"

namespace zyn::cli {

// Three outcomes: OK gives false, the adjusted-range warning gives true, and every other result
// throws with the caller's text and the result's meaning.
bool check(ZynResult result, const std::string& what) {
  if (result == ZYN_RESULT_WARN_ADJUSTED) return true;
  if (result != ZYN_RESULT_OK) throw ToolError(what + ": " + result_meaning(result), result);
  return false;
}

BoardSession::BoardSession(int device_number, Access access)
    : number_(device_number), library_(HostLibrary::for_device(device_number)) {
  const auto open = HostLibrary::require(entries().device_open, "ZynDeviceOpen");
  const ZynResult result =
      open(device_number, access == Access::Control ? ZYN_OPEN_CONTROL : ZYN_OPEN_READ_ONLY, &device_);
  if (result == ZYN_RESULT_OK) return;
  const std::string board = "board " + std::to_string(device_number);
  // Explanations are tried in order: kernel host unreachable, kernel host elsewhere, board not
  // running, then control already taken. Each helper answers empty when it has nothing to say.
  if (const std::string unreachable = kernel_host_unreachable(); !unreachable.empty())
    throw ToolError(board + ": " + unreachable, result);
  if (const std::string elsewhere = kernel_host_elsewhere(); !elsewhere.empty())
    throw ToolError(board + ": cannot open it: " + elsewhere, result);
  if (const std::string not_running = board_not_running(device_number); !not_running.empty())
    throw ToolError(board + ": " + not_running, result);
  if (result == ZYN_RESULT_CONTROL_ACCESS_TAKEN) {
    throw ToolError(board + ": another process controls the board; it can be opened for reading only", result);
  }
  throw ToolError(board + ": cannot open it: " + result_meaning(result), result);
}

void BoardSession::check_reachable() {
  const auto read = HostLibrary::require(entries().counter_read, "ZynCounterRead");
  std::uint32_t value = 0;
  check(read(counter(), 0, 1, &value, nullptr), "board " + std::to_string(number_) + ": no longer reachable (did the kernel host stop?)");
}

BoardSession::~BoardSession() {
  // The function handles get no close call of their own here.
  if (device_ != nullptr && entries().device_close != nullptr) entries().device_close(device_);
}

ZynHandle BoardSession::function(std::uint32_t kind, ZynHandle& cached, const char* what) {
  // cached is dio_ or counter_, so the handle fetched on the first call is kept, and later calls
  // skip the library.
  if (cached == nullptr) {
    const auto get = HostLibrary::require(entries().device_get_func_handle, "ZynDeviceGetFuncHandle");
    check(get(device_, kind, 0, &cached), std::string("board ") + std::to_string(number_) + ": " + what);
  }
  return cached;
}

ZynHandle BoardSession::dio() { return function(ZYN_KIND_DIO, dio_, "digital I/O function"); }
ZynHandle BoardSession::counter() { return function(ZYN_KIND_COUNTER, counter_, "counter function"); }

namespace {

// The number of ports a range read answers for: the first start at which the
// library wraps the range (and says so) is the port count.
template <class Read>
std::uint32_t probe_ports(Read read, const std::string& what) {
  std::uint8_t byte = 0;
  std::uint32_t port = 0;
  while (port < 256 && !check(read(port, &byte), what)) ++port;
  return port;
}

}  // namespace

std::uint32_t BoardSession::di_ports() {
  const auto read = HostLibrary::require(entries().di_read_ports, "ZynDiReadPorts");
  ZynHandle handle = dio();
  return probe_ports([&](std::uint32_t port, std::uint8_t* byte) { return read(handle, port, 1, byte); },
                     "board " + std::to_string(number_) + ": DI ports");
}

std::uint32_t BoardSession::do_ports() {
  const auto read = HostLibrary::require(entries().do_read_back_ports, "ZynDoReadBackPorts");
  ZynHandle handle = dio();
  return probe_ports([&](std::uint32_t port, std::uint8_t* byte) { return read(handle, port, 1, byte); },
                     "board " + std::to_string(number_) + ": DO ports");
}

std::uint32_t BoardSession::counter_channels() {
  const auto read = HostLibrary::require(entries().property_read, "ZynPropertyRead");
  std::int32_t highest = -1;
  std::uint32_t length = 0;
  // The counter property answers the highest channel index, so the count is one more: 3 gives 4
  // channels.
  check(read(counter(), 26, sizeof highest, &highest, &length, nullptr),
        "board " + std::to_string(number_) + ": counter channel count");
  return static_cast<std::uint32_t>(highest + 1);
}

}  // namespace zyn::cli
