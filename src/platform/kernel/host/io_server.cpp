#include "platform/kernel/host/io_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <random>
#include <system_error>

#include "platform/kernel/device.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/object_impl.h"

namespace zyn::khost {

namespace hp = host_protocol;

namespace {

// How long a new connection may take to say who it is.
constexpr std::chrono::seconds kHelloTimeout{10};

bool peer_credentials(int fd, ucred& credentials) {
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials &&
         credentials.pid > 0;
}

bool receive_hello(int fd, hp::Hello& hello) {
  std::byte buffer[sizeof hello + 1];
  hp::ReceivedMessage received;
  if (!hp::wait_readable(fd, kHelloTimeout) || !hp::receive_message(fd, buffer, received)) return false;
  if (received.descriptor >= 0) ::close(received.descriptor);
  if (received.length != sizeof hello) return false;
  std::memcpy(&hello, buffer, sizeof hello);
  return hello.header.type == hp::MessageType::Hello;
}

void send_reply(int fd, nt::Status status, std::uint64_t value) {
  const hp::Reply reply{{hp::MessageType::Reply, status, 0}, value};
  hp::send_message(fd, hp::bytes_of(reply));
}

std::uint64_t new_token() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  std::uint64_t token = 0;
  while (token == 0) token = generator();
  return token;
}

}  // namespace

IoServer::IoServer(kf::IoManager& io, const std::filesystem::path& socket, std::chrono::milliseconds mapping_timeout)
    : io_(io), socket_path_(socket), mapping_timeout_(mapping_timeout), listen_fd_(hp::listen_seqpacket(socket, 0660)) {
  if (listen_fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot listen on " + socket.string());
  acceptor_ = std::thread([this] { accept_loop(); });
}

IoServer::~IoServer() { stop(); }

void IoServer::accept_loop() {
  while (true) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++threads_;
    open_fds_.insert(fd);
    std::thread([this, fd] { serve(fd); }).detach();
  }
}

void IoServer::serve(int fd) {
  ucred peer{};
  hp::Hello hello{};
  std::shared_ptr<ClientConnection> connection;
  if (peer_credentials(fd, peer) && receive_hello(fd, hello)) {
    if (hello.token == 0) {
      const std::shared_ptr<ClientProcess> process = new_process(peer.pid, peer.uid);
      send_reply(fd, nt::kSuccess, process->token());
      serve_process_link(fd, process);
    } else if (auto process = find_process(hello.token, peer.pid, peer.uid)) {
      send_reply(fd, nt::kSuccess, 0);
      connection = std::make_shared<ClientConnection>(fd, process, io_, mapping_timeout_);
    } else {
      send_reply(fd, nt::kAccessDenied, 0);
    }
  }
  if (connection) connection->serve();
  std::lock_guard lock(mutex_);
  open_fds_.erase(fd);
  // A connection closes its socket when the last request it carries is done.
  if (!connection) ::close(fd);
  connection.reset();
  if (--threads_ == 0) idle_.notify_all();
}

std::shared_ptr<ClientProcess> IoServer::new_process(pid_t pid, uid_t uid) {
  auto process = std::make_shared<ClientProcess>(new_token(), pid, uid);
  std::lock_guard lock(mutex_);
  processes_.emplace(process->token(), process);
  return process;
}

std::shared_ptr<ClientProcess> IoServer::find_process(std::uint64_t token, pid_t pid, uid_t uid) const {
  std::lock_guard lock(mutex_);
  auto found = processes_.find(token);
  // A thread connection must come from the process the token was given to.
  if (found == processes_.end() || found->second->ended() || found->second->id() != static_cast<std::uint32_t>(pid) ||
      found->second->uid() != uid) {
    return nullptr;
  }
  return found->second;
}

void IoServer::serve_process_link(int fd, const std::shared_ptr<ClientProcess>& process) {
  // The process connection carries nothing after the greeting; its end is the
  // end of the process.
  std::byte buffer[64];
  hp::ReceivedMessage received;
  while (hp::receive_message(fd, buffer, received) && received.length != 0) {
    if (received.descriptor >= 0) ::close(received.descriptor);
  }
  process->end(io_);
}

void IoServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  ::unlink(socket_path_.c_str());
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return threads_ == 0; });
  std::vector<std::shared_ptr<ClientProcess>> processes;
  for (auto& [token, process] : processes_) processes.push_back(process);
  lock.unlock();
  for (auto& process : processes) process->end(io_);
}

std::vector<OpenHandle> IoServer::open_handles() const {
  std::vector<std::shared_ptr<ClientProcess>> processes;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, process] : processes_) processes.push_back(process);
  }
  std::vector<OpenHandle> handles;
  for (const auto& process : processes) {
    for (const auto& [handle, file] : process->files()) {
      const kf::BusLocation location = file->device().impl().bus.location();
      handles.push_back({process->id(), handle, file->granted_access(),
                         std::to_string(location.bus) + ":" + std::to_string(location.slot) + "." +
                             std::to_string(location.function)});
    }
  }
  return handles;
}

HandleCounts IoServer::counts() const {
  std::lock_guard lock(mutex_);
  HandleCounts counts;
  for (const auto& [token, process] : processes_) {
    if (process->ended()) continue;
    ++counts.processes;
    counts.files += process->files().size();
    counts.events += process->handles().size();
  }
  return counts;
}

void IoServer::reap() {
  std::lock_guard lock(mutex_);
  std::erase_if(processes_, [](const auto& entry) { return entry.second->gone(); });
}

}  // namespace zyn::khost
