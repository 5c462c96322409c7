#pragma once
// The client of the kernel host's admin channel, for tools and tests:
//
//   khost::AdminClient admin(state_directory);
//   for (const auto& device : admin.devices()) ...
//   admin.surprise_remove_board("1:4");
//   admin.command("pulse-train 1:4 0 1000 0.5");   // any command of the channel
//
// Every call throws AdminError with the host's reason when the host refuses,
// and std::system_error when the host cannot be reached.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zyn::khost {

class AdminError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AdminDevice {
  std::string address;  // bus:slot.function
  unsigned switch_value = 0;
  std::string instance_id;
  std::string interface_path;  // empty when the device has no enabled interface
  int device_number = -1;  // a stopped or failed board keeps the one it had while it ran
  std::string state;  // started, stopped, failed, removed
  // The host disabled the board's interrupt line as a storm; a restart brings it back.
  bool interrupt_line_disabled = false;
  std::string service;  // the driver service that runs the board
  std::string firmware_rejected;  // why the board's flash image was not run at its last boot, or ""
  std::string start_failure;      // why its last start failed ("did not start: ..."), or ""
};

struct AdminHandle {
  std::uint32_t process_id = 0;
  std::uint64_t handle = 0;
  std::uint32_t granted_access = 0;
  std::string device;  // the board's address
};

struct AdminCounts {
  std::size_t pool_allocations = 0;
  std::size_t processes = 0;
  std::size_t records = 0;  // client processes the host keeps a record of, ended ones included
  std::size_t files = 0;
  std::size_t events = 0;
};

class AdminClient {
 public:
  explicit AdminClient(const std::filesystem::path& state_directory);
  ~AdminClient();
  AdminClient(const AdminClient&) = delete;
  AdminClient& operator=(const AdminClient&) = delete;

  // Runs one command; returns the lines of the answer after "ok".
  std::string command(std::string_view line);
  // command() in two steps, for a caller that waits on something else while
  // the host carries the command out: send() starts it, answer() collects its
  // answer (each sent command has one, in order).
  void send(std::string_view line);
  std::string answer();

  std::vector<AdminDevice> devices();
  std::vector<AdminHandle> handles();
  AdminCounts counts();

  void add_board(std::string_view board);
  void stop_board(std::string_view address);
  // cold: the board itself is reset too and boots the firmware image in its
  // flash. Returns "image rejected: ..." when it runs its default firmware
  // because that image is not whole, else "".
  std::string restart_board(std::string_view address, bool cold = false);
  void surprise_remove_board(std::string_view address);

  void set_di(std::string_view address, unsigned port, unsigned value);
  void feed_pulse_train(std::string_view address, unsigned counter, double hz, double duty);
  void inject_fault(std::string_view address, std::string_view fault_command);
  unsigned do_output(std::string_view address, unsigned port);
  // When the board last raised its interrupt line, on the steady clock
  // (CLOCK_MONOTONIC, shared by every process); the epoch when it never did.
  std::chrono::steady_clock::time_point line_raised_at(std::string_view address);

 private:
  int fd_;
};

}  // namespace zyn::khost
