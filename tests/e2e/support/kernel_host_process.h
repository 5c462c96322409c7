#pragma once
// A kernel host of its own for one test: a fresh temporary state directory,
// zyn-kernel started on it with the given boards and driver, ready once its
// admin channel answers. The test process's ZYN_ROOT points at the directory
// while the host lives, so the user platform and the registry reach it.
//
//   e2e::KernelHostProcess host({.boards = {"switch=3,bus=1,slot=4"}});
//   auto admin = host.admin();
//   std::string path = admin->devices().front().interface_path;
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/host/admin_client.h"

namespace zyn::e2e {

// A temporary directory, removed with everything in it at destruction.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct KernelHostOptions {
  std::vector<std::string> boards;
  // The driver module; empty: the package's driver Zyn48ios.
  std::filesystem::path driver;
  std::vector<std::string> arguments;  // further command-line arguments
};

// Limits the host runs under, when not the test's own.
struct KernelHostLimits {
  unsigned descriptors = 0;  // the descriptor limit (soft and hard); 0: the test's own
};

// The zyn-kernel program and the driver module of this build.
std::filesystem::path kernel_host_program();
std::filesystem::path package_driver_module();

class KernelHostProcess {
 public:
  // Throws std::runtime_error (with the host's log) when it does not become ready.
  explicit KernelHostProcess(KernelHostOptions options,
                             std::chrono::milliseconds ready_timeout = std::chrono::seconds(60));
  KernelHostProcess(KernelHostOptions options, KernelHostLimits limits,
                    std::chrono::milliseconds ready_timeout = std::chrono::seconds(60));
  // Stops the host (SIGTERM) if it still runs, and restores ZYN_ROOT.
  ~KernelHostProcess();
  KernelHostProcess(const KernelHostProcess&) = delete;
  KernelHostProcess& operator=(const KernelHostProcess&) = delete;

  const std::filesystem::path& state_directory() const { return directory_.path(); }
  pid_t pid() const { return pid_; }
  bool running();
  std::unique_ptr<khost::AdminClient> admin() const;

  // Sends SIGTERM and waits; returns the exit status (-1 when it did not end in time).
  int stop(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Everything the host logged so far.
  std::string log() const;

 private:
  TemporaryDirectory directory_;
  std::filesystem::path log_file_;
  std::string previous_root_;
  bool had_root_ = false;
  pid_t pid_ = -1;
  int exit_status_ = -1;
};

// Runs a program to its end with ZYN_ROOT set; returns its exit status and
// what it wrote to stdout and stderr.
struct ProgramResult {
  int exit_status = -1;
  std::string output;
};
ProgramResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Waits until condition() holds, polling; false when the timeout passed.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zyn::e2e
