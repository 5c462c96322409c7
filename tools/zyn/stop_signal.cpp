/*
 * Blocks SIGINT and SIGTERM and routes them to a signalfd, so a stop becomes readable data that
 * poll can wait on beside other descriptors. wait only tests readiness and leaves the stop
 * pending; take also reads one record, so that stop no longer makes the descriptor ready.
 */
#include "stop_signal.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace zyn::cli {

StopSignal::StopSignal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocking comes first: an unblocked SIGINT would take its default action and end the process
  // before the descriptor could report it.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  fd_ = signalfd(-1, &signals, SFD_CLOEXEC);
  if (fd_ < 0) throw ToolError(std::string("cannot watch for Ctrl-C: ") + std::strerror(errno));
}

StopSignal::~StopSignal() { ::close(fd_); }

bool StopSignal::wait(std::chrono::milliseconds timeout) const {
  pollfd descriptor{fd_, POLLIN, 0};
  while (true) {
    const int ready = ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) throw ToolError(std::string("waiting: ") + std::strerror(errno));
  }
}

bool StopSignal::take(std::chrono::milliseconds timeout) const {
  if (!wait(timeout)) return false;
  signalfd_siginfo info{};
  while (::read(fd_, &info, sizeof info) < 0) {
    if (errno != EINTR) throw ToolError(std::string("reading Ctrl-C: ") + std::strerror(errno));
  }
  return true;
}

}  // namespace zyn::cli
