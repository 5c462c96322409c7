// The bare path the kernel host's requests are measured against: another
// process that echoes every message on a SOCK_SEQPACKET socket pair.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <stdexcept>

namespace zyn::bench {

template <std::size_t MessageBytes>
class BareEcho {
 public:
  BareEcho() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(pair[0]);
      echo(pair[1]);
    }
    ::close(pair[1]);
    fd_ = pair[0];
  }
  ~BareEcho() {
    ::close(fd_);
    ::waitpid(pid_, nullptr, 0);
  }
  BareEcho(const BareEcho&) = delete;
  BareEcho& operator=(const BareEcho&) = delete;

  pid_t pid() const { return pid_; }

  // One message there and its echo back; false when the echo process went away.
  bool round_trip() {
    return ::send(fd_, message_.data(), message_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message_.size()) &&
           ::recv(fd_, reply_.data(), reply_.size(), 0) > 0;
  }

 private:
  [[noreturn]] static void echo(int socket) {
    std::array<char, 256> buffer;
    while (true) {
      const ssize_t length = ::recv(socket, buffer.data(), buffer.size(), 0);
      if (length <= 0 || ::send(socket, buffer.data(), static_cast<std::size_t>(length), MSG_NOSIGNAL) != length) {
        ::_exit(0);
      }
    }
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  std::array<char, MessageBytes> message_{};
  std::array<char, 256> reply_{};
};

}  // namespace zyn::bench
