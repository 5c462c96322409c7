/*
 * KernelHost plays the operating system for the board driver. Its constructor creates the kernel,
 * installs the driver service when asked to or when none is installed, loads the module, runs
 * driver entry, adds and starts each configured board, then opens the I/O server. Each board lives
 * in a HostedBoard in boards_. Its state moves among Started, Stopped, Failed and Removed as admin
 * operations run one at a time under mutex_. devices() reports these entries. shutdown runs once,
 * from the destructor or a failed bring-up, and undoes bring-up in reverse.
 */
#include "platform/kernel/host/kernel_host.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/board_device_class.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "platform/kernel/device.h"
#include "platform/kernel/host/log.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/object_impl.h"

namespace zyn::khost {

namespace {

// The buffer holds the ten characters of "0x" plus eight uppercase hex digits and the terminator;
// a status of 255 becomes "0x000000FF".
std::string hex(nt::Status status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", status);
  return text;
}

std::string narrow(std::u16string_view text) {
  std::string result;
  for (char16_t c : text) result.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return result;
}

// Bus, slot and function are written in decimal after the fixed prefix; bus 1, slot 5, function 0
// ends in "1&5&0".
std::string instance_id(const BoardAddress& address) {
  return "PCI\\TMQ-6608RX\\" + std::to_string(address.bus) + "&" + std::to_string(address.slot) + "&" +
         std::to_string(address.function);
}

constexpr std::uint32_t kShareReadWrite = 0x3;

// The package's device class; its property pages come from the board's library.
const std::u16string kPropertyPages = std::u16string(kLibraryName) + u"," + std::u16string(kPropertyPageProviderEntry);
// Used both when installing the service and when checking for an existing installation in
// bring_up.
const DeviceClass kPackageClass{kBoardClassGuidText, kBoardClassName, kBoardClassDescription, kPropertyPages};

}  // namespace

const char* board_state_name(BoardState state) {
  switch (state) {
    case BoardState::Started:
      return "started";
    case BoardState::Stopped:
      return "stopped";
    case BoardState::Failed:
      return "failed";
    case BoardState::Removed:
      return "removed";
  }
  // Reached only for a value outside the four enumerators.
  return "unknown";
}

// Static because it needs no host state: it walks from the interrupt to its device's bus location
// to name the board as bus:slot.function.
void KernelHost::log_line_disabled(kf::Interrupt& interrupt, std::string_view reason) {
  const kf::BusLocation location = interrupt.impl().device.impl().bus.location();
  log("board " + std::to_string(location.bus) + ":" + std::to_string(location.slot) + "." +
      std::to_string(location.function) + ": interrupt line disabled (" + std::string(reason) +
      "); zyn kernel board restart brings it back");
}

// bus_ takes clock_, which is declared before it and so already exists. If bring_up throws part
// way, shutdown undoes what was made (each step checks its object) before the exception reaches
// the caller.
KernelHost::KernelHost(HostOptions options) : options_(std::move(options)), bus_(clock_) {
  try {
    bring_up();
  } catch (...) {
    shutdown();
    throw;
  }
}

// shutdown returns at once when it already ran, so an explicit shutdown before destruction is not
// repeated.
KernelHost::~KernelHost() { shutdown(); }

void KernelHost::bring_up() {
  const std::filesystem::path& state = options_.state_directory;
  // interrupts_ and work_queue_ are declared before kernel_, so they outlive the kernel that holds
  // pointers to them.
  kernel_ = std::make_unique<kf::Kernel>(kf::KernelOptions{state, &interrupts_, &work_queue_});
  reg::Database& registry = kernel_->registry();
  // An explicit driver path always reinstalls. Otherwise the package module is installed only when
  // the service is not already installed with this class, so an existing installation's image
  // stays in use.
  if (options_.driver) {
    install_driver(registry, state, kServiceName, *options_.driver, kPackageClass);
  } else if (!driver_installed(registry, state, kServiceName, kPackageClass)) {
    install_driver(registry, state, kServiceName, package_driver_module(), kPackageClass);
  }
  // Built from the service's registry entry whichever branch above ran, so the module loaded is
  // the one the service names.
  module_ = std::make_unique<DriverModule>(registry, state, kServiceName);
  log("driver module " + module_->file().string());
  // A failing entry status throws; the constructor's catch then shuts down what was made.
  const nt::Status status =
      kernel_->pnp().load_driver(module_->entry(), service_registry_path(kServiceName), driver_);
  if (!nt::is_success(status)) throw std::runtime_error("driver entry failed with status " + hex(status));
  {
    std::lock_guard lock(mutex_);
    // add_board_locked expects mutex_ held. A board that fails to add or start is logged and
    // recorded, not fatal to bring-up.
    for (board::BoardConfig config : options_.boards) add_board_locked(config);
  }
  // Opened last, so clients can connect only after the driver and the configured boards are up.
  io_server_ =
      std::make_unique<IoServer>(kernel_->io(), host_protocol::io_socket_path(state), options_.connection_limits);
}

void KernelHost::shutdown() {
  std::lock_guard lock(mutex_);
  // Also makes later add_board calls refuse.
  if (shut_down_) return;
  shut_down_ = true;
  // Stopping the server first keeps client requests from reaching the driver while devices are
  // removed.
  if (io_server_) io_server_->stop();
  if (kernel_) {
    for (HostedBoard& hosted : boards_) {
      // Boards the driver refused or that were surprise-removed have no device left to remove.
      if (hosted.device == nullptr) continue;
      kernel_->pnp().remove_device(*hosted.device);
      hosted.device = nullptr;
      hosted.state = BoardState::Removed;
    }
    // Waits at most 30 seconds; the driver is unloaded even on timeout, after a log line.
    if (!wait_for_background_work(std::chrono::seconds(30)))
      log("system threads or work items still running at shutdown");
    if (driver_ != nullptr) kernel_->pnp().unload_driver(*driver_);
    driver_ = nullptr;
  }
  // The kernel's driver objects refer to code in the module, so the module is released after the
  // kernel.
  io_server_.reset();
  kernel_.reset();
  module_.reset();
}

// A work item may start a system thread and a system thread may queue a work
// item: both have to be quiet at once before the driver is unloaded.
bool KernelHost::wait_for_background_work(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  while (true) {
    // Each wait gets only the time left until the common deadline, so the whole loop is bounded by
    // timeout. For a 30 s timeout, 2 s for the queue and 5 s for threads leave 23 s.
    if (!work_queue_.wait_until_idle(left()) || !kernel_->wait_for_system_threads(left())) return false;
    // A thread may have queued new work while threads were awaited, so the loop repeats unless the
    // queue is idle right now.
    if (work_queue_.wait_until_idle(std::chrono::milliseconds(0))) return true;
  }
}

std::string KernelHost::add_board(const board::BoardConfig& config) {
  std::lock_guard lock(mutex_);
  // This refusal is returned but not logged.
  if (shut_down_) return "the kernel host is shutting down";
  return add_board_locked(config);
}

// Every failure to add or start a board is logged, at start-up and at run time alike.
std::string KernelHost::add_board_locked(const board::BoardConfig& config) {
  std::string failure = add_and_start(config);
  if (!failure.empty()) log(failure);
  return failure;
}

std::string KernelHost::add_and_start(const board::BoardConfig& requested) {
  // A copy, so the host's state directory replaces whatever the caller set.
  board::BoardConfig config = requested;
  config.state_directory = options_.state_directory;
  const BoardAddress address = address_of(config);
  board::Board* board = nullptr;
  try {
    // The bus throws on a configuration it rejects; the message names the address, and nothing is
    // recorded in boards_.
    board = &bus_.add(config);
  } catch (const std::exception& error) {
    return "board " + to_string(address) + ": " + error.what();
  }
  // A board the bus accepted may still run its default firmware; that is logged before the driver
  // sees it.
  log_rejected_image(*board);
  // The entry starts Failed with no device and an unassigned number, so a device the driver
  // refuses stays listed by devices() as Failed.
  boards_.push_back(HostedBoard{board, nullptr, nullptr, {}, kDeviceNumberUnassigned, BoardState::Failed, {}});
  HostedBoard& hosted = boards_.back();
  const nt::Status status = kernel_->pnp().add_device(*driver_, *board, hosted.device);
  if (!nt::is_success(status)) {
    // Cleared so that shutdown, stop and restart treat this board as having no device.
    hosted.device = nullptr;
    hosted.start_failure = "was not added: the driver refused the device (status " + hex(status) + ")";
    return "board " + to_string(address) + " " + hosted.start_failure;
  }
  return start(hosted);
}

// Serves both the first start and restart_board. On failure it records the reason and leaves the
// interface path and device number from the last successful start. On success it clears the old
// failure and queries both again.
std::string KernelHost::start(HostedBoard& hosted) {
  const BoardAddress address = address_of(hosted.board->config());
  const nt::Status status = kernel_->pnp().start_device(*hosted.device);
  if (!nt::is_success(status)) {
    hosted.state = BoardState::Failed;
    hosted.start_failure = "did not start: " + start_failure_text(status, hosted) + " (status " + hex(status) + ")";
    return "board " + to_string(address) + " " + hosted.start_failure;
  }
  hosted.start_failure.clear();
  hosted.state = BoardState::Started;
  hosted.interface_path = capture_interface(hosted);
  hosted.device_number = ask_device_number(*hosted.device);
  log("board " + to_string(address) + " started" +
      (hosted.interface_path.empty() ? std::string() : " as " + hosted.interface_path));
  return {};
}

// What a start failure means for this board, in words.
std::string KernelHost::start_failure_text(nt::Status status, const HostedBoard& failed) const {
  const std::uint8_t switch_value = failed.board->config().switch_value;
  // For a name collision it looks for another Started board with the same switch value. For a
  // board at 1:6.0 with switch 1, while board number 0 at 1:5.0 runs switch 1, the result is
  // "switch number 1 is already used by board 0 at 1:5.0".
  switch (status) {
    case nt::kObjectNameCollision:
      for (const HostedBoard& other : boards_) {
        if (&other == &failed || other.state != BoardState::Started || other.board == nullptr ||
            other.board->config().switch_value != switch_value)
          continue;
        return "switch number " + std::to_string(switch_value) + " is already used by board " +
               std::to_string(other.device_number) + " at " + to_string(address_of(other.board->config()));
      }
      // Reached when no other board this host lists as started has that switch value.
      return "a running board of this model has the same switch number " + std::to_string(switch_value);
    case nt::kBufferOverflow:
      return "the driver runs as many boards with a switch number as it can";
    case nt::kDeviceConfigurationError:
      return "its register windows do not answer as a TMQ-6608RX's do";
    case nt::kInsufficientResources:
      return "out of memory or another resource";
    default:
      return "the driver refused to start it";
  }
}

// The user path ("\\.\...") of the device's first enabled interface.
std::string KernelHost::capture_interface(HostedBoard& hosted) {
  kf::Device::Impl& impl = hosted.device->impl();
  // The device's own mutex guards its interface list while it is read.
  std::lock_guard lock(impl.mutex);
  for (const kf::DeviceInterface& entry : impl.interfaces) {
    if (!entry.enabled || !entry.link.starts_with(u"\\??\\")) continue;
    return "\\\\.\\" + narrow(std::u16string_view(entry.link).substr(4));
  }
  return {};
}

KernelHost::HostedBoard* KernelHost::find(const BoardAddress& address) {
  for (HostedBoard& hosted : boards_) {
    // Surprise-removed entries have no board and are skipped, so their address no longer matches.
    if (hosted.board != nullptr && address_of(hosted.board->config()) == address) return &hosted;
  }
  return nullptr;
}

std::string KernelHost::stop_board(const BoardAddress& address) {
  std::lock_guard lock(mutex_);
  HostedBoard* hosted = find(address);
  // A missing board and one without a device (refused or removed) get the same answer.
  if (hosted == nullptr || hosted->device == nullptr) return "no board at " + to_string(address);
  // Stopped and Failed boards are refused; only a started one is stopped.
  if (hosted->state != BoardState::Started) return "board " + to_string(address) + " is not started";
  kernel_->pnp().stop_device(*hosted->device);
  hosted->state = BoardState::Stopped;
  log("board " + to_string(address) + " stopped");
  return {};
}

// The stop happens only when the board is Started, so a Stopped or Failed board is simply started
// again. note is written only on a cold reset whose image was rejected and is otherwise left as
// the caller set it.
std::string KernelHost::restart_board(const BoardAddress& address, bool cold, std::string& note) {
  std::lock_guard lock(mutex_);
  HostedBoard* hosted = find(address);
  if (hosted == nullptr || hosted->device == nullptr) return "no board at " + to_string(address);
  if (hosted->state == BoardState::Started) kernel_->pnp().stop_device(*hosted->device);
  if (cold) {
    // Non-empty when the board rejected its flash image at this reset.
    const std::string rejected = hosted->board->cold_reset();
    if (!rejected.empty()) {
      note = "image rejected: " + rejected;
      log_rejected_image(*hosted->board);
    }
  }
  std::string failure = start(*hosted);
  // Logged here because this path does not go through add_board_locked.
  if (!failure.empty()) log(failure);
  return failure;
}

void KernelHost::log_rejected_image(const board::Board& board) {
  const std::string rejected = board.firmware_rejected();
  if (rejected.empty()) return;
  log("board " + to_string(address_of(board.config())) + ": image rejected: " + rejected +
      "; it runs its default firmware");
}

std::string KernelHost::surprise_remove_board(const BoardAddress& address) {
  std::lock_guard lock(mutex_);
  HostedBoard* hosted = find(address);
  if (hosted == nullptr) return "no board at " + to_string(address);
  // A board whose add was refused has no device, but is still taken off the bus.
  if (hosted->device != nullptr) kernel_->pnp().surprise_remove(*hosted->device);
  hosted->device = nullptr;
  hosted->state = BoardState::Removed;
  // The board leaves the bus; its object stays while the device may still use it.
  hosted->retired = bus_.remove(address.bus, address.slot, address.function);
  // Cleared so find and with_board no longer reach it; devices() reads the retired object instead.
  hosted->board = nullptr;
  log("board " + to_string(address) + " surprise-removed");
  return {};
}

// The device number the driver gave the board, as it publishes it to every
// opener: DeviceNumber of the board's shared block, read through a handle of
// the system process. -1 when the driver answers none.
int KernelHost::ask_device_number(kf::Device& device) {
  kf::FileHandle file;
  // Opened as the system process. If the open fails, the number is unassigned and there is no
  // handle to close.
  if (!nt::is_success(kernel_->io().create_file(kernel_->system_process(), device, kf::kGenericRead, kShareReadWrite,
                                                file))) {
    return kDeviceNumberUnassigned;
  }
  SharedBlockAddress answer{};
  // The answer is copied only on success with exactly the structure's size; otherwise Address
  // stays zero.
  kernel_->io().device_control(file, IOCTL_GET_SHARED_BLOCK, {}, sizeof answer, [&](const kf::IoCompletion& done) {
    if (nt::is_success(done.status) && done.output.size() == sizeof answer)
      std::memcpy(&answer, done.output.data(), sizeof answer);
  });
  std::int32_t number = kDeviceNumberUnassigned;
  // A non-zero Address is taken as this process's pointer to the shared block; DeviceNumber is
  // copied from its offset without alignment assumptions.
  if (answer.Address != 0) {
    std::memcpy(&number, reinterpret_cast<const std::byte*>(answer.Address) + offsetof(DEVICE_SHARED_DATA, DeviceNumber),
                sizeof number);
  }
  kernel_->io().close_file(file);
  return number;
}

std::vector<DeviceEntry> KernelHost::devices() {
  std::lock_guard lock(mutex_);
  std::vector<DeviceEntry> entries;
  for (const HostedBoard& hosted : boards_) {
    // Removed entries are read through the retired object that surprise_remove_board kept.
    const board::Board& board = hosted.board != nullptr ? *hosted.board : *hosted.retired;
    const BoardAddress address = address_of(board.config());
    entries.push_back({address, board.config().switch_value, instance_id(address), hosted.interface_path,
                       hosted.state == BoardState::Removed ? kDeviceNumberUnassigned : hosted.device_number,
                       hosted.state, hosted.device != nullptr && interrupts_.line_disabled(*hosted.device),
                       narrow(kServiceName), board.firmware_rejected(), hosted.start_failure});
  }
  return entries;
}

}  // namespace zyn::khost
