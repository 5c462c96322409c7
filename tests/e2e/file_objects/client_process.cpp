/*
 * Starts a client program in a child process and exchanges lines with it over one end of a UNIX
 * socket pair. The constructor forks, and ask writes a command and buffers what comes back until a
 * newline ends the answer. The destructor closes the socket so the client reads end of input. kill
 * sets pid_ to -1, so a later destructor does not wait on the process a second time.
 */
#include "client_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

namespace zyn::e2e {

namespace {

constexpr auto kAnswerTimeout = std::chrono::seconds(60);

// Reaps the child; false when it is still running after the timeout.
bool reap(pid_t pid, std::chrono::milliseconds timeout) {
  // waitpid with WNOHANG returns 0 while the child runs. Any other result, including an error,
  // ends the loop and counts as reaped.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

ClientProcess::ClientProcess(const std::string& device_path) {
  int ends[2];
  // SOCK_CLOEXEC closes both original ends in the child at exec. The copies that dup2 makes as
  // stdin and stdout do not carry the flag, so only those survive in the client.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::system_error(errno, std::generic_category(), "socketpair");
  std::string program = FILE_OBJECTS_CLIENT;
  std::string path = device_path;
  std::vector<char*> argv{program.data(), path.data(), nullptr};
  pid_ = ::fork();
  // The child's stdin and stdout are the same socket end, so one descriptor carries commands in
  // and answers out. `_exit` with 127 reports that execv failed.
  if (pid_ == 0) {
    ::dup2(ends[1], STDIN_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  socket_ = ends[0];
  // The check comes after closing the child's end, so a failed fork leaks neither descriptor
  // before it throws.
  if (pid_ < 0) {
    ::close(socket_);
    throw std::system_error(errno, std::generic_category(), "fork");
  }
}

ClientProcess::~ClientProcess() {
  ::close(socket_);
  // The socket is closed first so the client reads end of input and leaves by itself; only a
  // client still running after the wait is killed.
  if (pid_ > 0 && !reap(pid_, std::chrono::seconds(60))) kill();
}

std::string ClientProcess::ask(const std::string& command) {
  const std::string line = command + "\n";
  // MSG_NOSIGNAL turns a write to a dead client into a short send and an empty answer instead of a
  // SIGPIPE in the test process.
  if (::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return {};
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  std::size_t end;
  // pending_ keeps bytes past the first newline for the next ask. The deadline covers the whole
  // answer rather than each poll, and a closed peer (recv of 0) returns "".
  while ((end = pending_.find('\n')) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{socket_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
    char buffer[256];
    const ssize_t length = ::recv(socket_, buffer, sizeof buffer, 0);
    if (length <= 0) return {};
    pending_.append(buffer, static_cast<std::size_t>(length));
  }
  std::string answer = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return answer;
}

// After SIGKILL the process is reaped, and pid_ is set to -1 so the destructor and a second kill
// do nothing.
void ClientProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  reap(pid_, std::chrono::seconds(60));
  pid_ = -1;
}

}  // namespace zyn::e2e
