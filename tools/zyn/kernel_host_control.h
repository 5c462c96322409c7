#pragma once
// Running the kernel host zyn-kernel in the background for a state directory:
// start it with simulated boards, see whether it answers, stop it. The host's
// process id and log are kept in the run folder of the state directory.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/host/admin_client.h"

namespace zyn::cli {

struct KernelStartOptions {
  std::vector<std::string> boards;    // "switch=S,bus=B,slot=D[,...]"
  std::filesystem::path kernel_host;  // empty: the one of zyn's package, found relative to zyn
  std::filesystem::path driver;       // empty: the kernel host chooses (the one of its package on a first start)
  std::chrono::seconds timeout{60};
};

std::string state_directory_text();
std::filesystem::path kernel_log_file();

// Why the kernel host of the state directory cannot be reached: none runs, or
// one runs that this user may not reach (and how to get access); empty when it answers.
std::string kernel_host_unreachable();
// When the running kernel host is another program than this package's, or
// runs a driver file that is gone (a moved or replaced installation): what to
// tell the user; else empty.
std::string kernel_host_elsewhere();
// The kernel host's record of the board with this device number, when the user may ask for it.
std::optional<khost::AdminDevice> hosted_board(int number);
// Why the board with this device number does not run (stopped, failed, removed)
// and what brings it back; empty when it runs or the kernel host cannot tell.
std::string board_not_running(int number);
// True when the kernel host of the state directory answers on its admin channel.
bool kernel_host_running();

// Starts the kernel host and waits until it answers; returns its process id.
// Throws ToolError (with the host's log) when it is already running or does
// not come up.
int start_kernel_host(const KernelStartOptions& options);

// Stops the kernel host started by start_kernel_host (SIGTERM) and waits for
// its end; returns its process id. Throws ToolError when none runs or it does
// not end within the timeout.
int stop_kernel_host(std::chrono::seconds timeout);

// The process id zyn recorded for the running host; 0 when there is none.
int recorded_kernel_host();

}  // namespace zyn::cli
