// zyn-kernel: the kernel host. Loads the TMQ-6608RX driver, brings up the
// boards of its simulated PCI bus and serves client processes until SIGTERM.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/host/admin_server.h"
#include "platform/kernel/host/board_argument.h"
#include "platform/kernel/host/instance_lock.h"
#include "platform/kernel/host/kernel_host.h"
#include "platform/kernel/host/log.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/state_dir.h"

namespace {

using namespace zyn;

// The runtime directory: the owner's, open to the group that may use the I/O socket.
std::filesystem::path make_runtime_directory(const std::filesystem::path& state) {
  const std::filesystem::path runtime = host_protocol::runtime_directory(state);
  std::error_code error;
  std::filesystem::create_directories(runtime, error);
  // chmod runs even when the directory already existed, so its mode is set again on every start;
  // failures of either step throw.
  if (error || ::chmod(runtime.c_str(), 0750) != 0) {
    throw std::runtime_error("cannot prepare " + runtime.string() + ": " +
                             (error ? error.message() : std::strerror(errno)));
  }
  return runtime;
}

// Client events and connections are descriptors here: take every descriptor
// the hard limit allows.
void raise_descriptor_limit() {
  rlimit limit{};
  // Nothing to do when getrlimit fails or the soft limit already equals the hard one.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // A failure is only logged; the host runs with the old limit.
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) khost::log(std::string("cannot raise the descriptor limit: ") + std::strerror(errno));
}

int run(const khost::HostOptions& options) {
  raise_descriptor_limit();
  // Termination signals are taken by this thread alone, from sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  // Blocked before the host and admin threads exist, so every later thread inherits the mask and
  // the signals reach only sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const std::filesystem::path runtime = make_runtime_directory(options.state_directory);
  // Taken before the host comes up and held for the whole run.
  khost::InstanceLock lock(runtime);
  // Any bring-up failure throws out of run and ends in main's log line and exit code 1.
  khost::KernelHost host(options);
  khost::AdminServer admin(host, host_protocol::admin_socket_path(options.state_directory));
  khost::log("ready: serving " + options.state_directory.string());

  int received = 0;
  // Retried until sigwait returns 0 with a signal.
  while (sigwait(&signals, &received) != 0) {
  }
  khost::log(std::string("stopping on ") + sigabbrev_np(received));
  // The admin server stops first so no board operation runs during shutdown.
  admin.stop();
  host.shutdown();
  khost::log("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "zyn-kernel: the kernel host of the TMQ-6608RX driver package. It loads the driver named by the\n"
      "Zyn48ios service key of the system database, brings up the boards of its simulated PCI bus and\n"
      "serves client processes on sockets in the run folder of the state directory ($ZYN_ROOT) until\n"
      "SIGTERM. It runs in the foreground and logs to stderr."};
  std::vector<std::string> board_arguments;
  std::string driver;
  app.add_option("--board", board_arguments,
                 "a board on the bus: switch=S,bus=B,slot=D[,function=F][,order=W:W:W:W]\n"
                 "(order: the register windows 0-3 in the order the bus lists them); repeatable");
  app.add_option("--driver", driver,
                 "install this driver module as the service's image before loading it\n"
                 "(default: the image the service key names; on a first start, or when that image is gone,\n"
                 "the driver module of this package, ../lib/zyn48/Zyn48ios.so from this program)")
      ->check(CLI::ExistingFile);
  khost::ConnectionLimits limits;
  app.add_option("--max-user-connections", limits.per_user,
                 "connections one user's client processes may hold together (default: 1024)")
      ->check(CLI::PositiveNumber);
  app.add_option("--max-connections", limits.total, "connections all clients may hold together (default: 4096)")
      ->check(CLI::PositiveNumber);
  // Returns from main on a parse error or a help request.
  CLI11_PARSE(app, argc, argv);

  try {
    khost::HostOptions options;
    options.state_directory = platform::ensure_state_directory();
    for (const std::string& argument : board_arguments) options.boards.push_back(khost::parse_board_argument(argument));
    // Made absolute now, against the current directory at start.
    if (!driver.empty()) options.driver = std::filesystem::absolute(driver);
    options.connection_limits = limits;
    return run(options);
  } catch (const std::exception& error) {
    // Every start-up failure, including a bad --board argument, is logged and gives exit code 1.
    khost::log(error.what());
    return 1;
  }
}
