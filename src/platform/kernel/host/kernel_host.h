#pragma once
// The kernel host: the process that plays the OS for the driver. It owns the
// kernel (with threaded interrupts and work items), the simulated PCI bus and
// its boards, the loaded driver module and the I/O manager's socket.
//
// Bring-up: install the driver's service (when asked to, or on first start),
// load the module its image path names, run driver entry, then for each board
// add-device and start (prepare hardware, D0 entry from Off, interface enabled).
// Shutdown: no more clients, every client's handles closed, every board stopped
// and removed (D0 exit, release hardware, cleanup), the driver unloaded; what
// leaked is reported by the framework.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/board/board_bus.h"
#include "platform/board/board_clock.h"
#include "platform/kernel/host/board_argument.h"
#include "platform/kernel/host/driver_service.h"
#include "platform/kernel/host/io_server.h"
#include "platform/kernel/kernel.h"

namespace zyn::khost {

inline constexpr char16_t kServiceName[] = u"Zyn48ios";

struct HostOptions {
  std::filesystem::path state_directory;
  // A driver module to install as the service's image before loading.
  std::optional<std::filesystem::path> driver;
  std::vector<board::BoardConfig> boards;
  // Connections a user, and all clients together, may hold.
  ConnectionLimits connection_limits;
};

enum class BoardState { Started, Stopped, Failed, Removed };
const char* board_state_name(BoardState state);

struct DeviceEntry {
  BoardAddress address;
  std::uint8_t switch_value = 0;
  std::string instance_id;
  std::string interface_path;  // "\\.\..." while an interface is known, else empty
  int device_number = -1;      // as the driver published it at the last start, -1 when none or removed
  BoardState state = BoardState::Stopped;
  bool interrupt_line_disabled = false;  // disabled as an interrupt storm, until the board restarts
  std::string service;                   // the driver service that runs the board
  std::string firmware_rejected;         // why the board's flash image was not run at its last boot, or ""
  std::string start_failure;             // why its last start failed ("did not start: ..."), or ""
};

class KernelHost {
 public:
  // Brings everything up; throws std::runtime_error with a message for the log.
  explicit KernelHost(HostOptions options);
  ~KernelHost();
  KernelHost(const KernelHost&) = delete;
  KernelHost& operator=(const KernelHost&) = delete;

  void shutdown();
  bool wait_for_background_work(std::chrono::milliseconds timeout);

  // Board operations of the admin channel: an empty string, or what failed
  // ("board 1:5.0 did not start: switch number 1 is already used by ..."),
  // which is logged too.
  std::string add_board(const board::BoardConfig& config);
  std::string stop_board(const BoardAddress& address);
  // A cold restart also resets the board itself, which then boots the firmware
  // in its flash; `note` receives "image rejected: ..." when it ran its default
  // firmware instead of the image there.
  std::string restart_board(const BoardAddress& address, bool cold, std::string& note);
  std::string surprise_remove_board(const BoardAddress& address);
  // Runs fn on the board at address (stimulus, faults); what failed, or empty.
  template <class Fn>
  std::string with_board(const BoardAddress& address, Fn&& fn);

  std::vector<DeviceEntry> devices();
  IoServer& io_server() { return *io_server_; }

 private:
  struct HostedBoard {
    board::Board* board = nullptr;
    std::unique_ptr<board::Board> retired;  // off the bus, kept while its device may live
    kf::Device* device = nullptr;            // null once removed
    std::string interface_path;
    int device_number = -1;  // as the driver answered at the last start
    BoardState state = BoardState::Stopped;
    std::string start_failure;  // as DeviceEntry::start_failure
  };

  static void log_line_disabled(kf::Interrupt& interrupt, std::string_view reason);
  static void log_rejected_image(const board::Board& board);
  void bring_up();
  std::string add_board_locked(const board::BoardConfig& config);
  std::string add_and_start(const board::BoardConfig& config);
  std::string start_failure_text(nt::Status status, const HostedBoard& failed) const;
  HostedBoard* find(const BoardAddress& address);
  std::string start(HostedBoard& hosted);
  std::string capture_interface(HostedBoard& hosted);
  int ask_device_number(kf::Device& device);

  // Destroyed in reverse: the server first, then the kernel (the driver's
  // objects, whose code is in the module), then the module, then the boards.
  HostOptions options_;
  board::RealTimeClock clock_;
  board::BoardBus bus_;
  std::mutex mutex_;  // one board operation at a time
  std::vector<HostedBoard> boards_;
  bool shut_down_ = false;
  kf::ThreadedInterruptController interrupts_{&log_line_disabled};
  kf::ThreadedWorkQueue work_queue_;
  std::unique_ptr<DriverModule> module_;
  std::unique_ptr<kf::Kernel> kernel_;
  kf::Driver* driver_ = nullptr;
  std::unique_ptr<IoServer> io_server_;
};

template <class Fn>
std::string KernelHost::with_board(const BoardAddress& address, Fn&& fn) {
  std::lock_guard lock(mutex_);
  HostedBoard* hosted = find(address);
  if (hosted == nullptr || hosted->board == nullptr) return "no board at " + to_string(address);
  fn(*hosted->board);
  return {};
}

}  // namespace zyn::khost
