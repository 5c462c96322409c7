/*
 * Accepts connections on a seqpacket socket on one acceptor thread, and serves each admitted
 * connection on a detached thread. A connection's greeting decides its role: token zero creates a
 * ClientProcess and keeps the connection as that process's link, while a known token joins a
 * thread connection to its process. mutex_ guards connections_, processes_, threads_ and
 * stopping_. Each serving thread, when it finishes, erases its connection entry, reaps processes
 * that are gone and decrements threads_. stop() waits on idle_ for threads_ to reach zero.
 */
#include "platform/kernel/host/io_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <random>
#include <system_error>

#include "platform/kernel/device.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/host/log.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/object_impl.h"

namespace zyn::khost {

namespace hp = host_protocol;

namespace {

// How long a new connection may take to say who it is.
constexpr std::chrono::seconds kHelloTimeout{10};
// How long the acceptor waits before it tries again after a failure.
constexpr std::chrono::milliseconds kAcceptBackOff{100};

// A read-only descriptor of /dev/null that only reserves a descriptor slot.
int open_spare_descriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// SO_PEERCRED gives the pid and uid the kernel recorded for the peer; a pid of 0 is rejected.
bool peer_credentials(int fd, ucred& credentials) {
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials &&
         credentials.pid > 0;
}

bool receive_hello(int fd, hp::Hello& hello) {
  // One byte beyond Hello lets a longer message be told from one of the exact size and refused.
  std::byte buffer[sizeof hello + 1];
  hp::ReceivedMessage received;
  if (!hp::wait_readable(fd, kHelloTimeout) || !hp::receive_message(fd, buffer, received)) return false;
  // A descriptor sent with the greeting is never used, only closed.
  if (received.descriptor >= 0) ::close(received.descriptor);
  if (received.length != sizeof hello) return false;
  std::memcpy(&hello, buffer, sizeof hello);
  return hello.header.type == hp::MessageType::Hello;
}

void send_reply(int fd, nt::Status status, std::uint64_t value, int descriptor = -1) {
  const hp::Reply reply{{hp::MessageType::Reply, status, 0}, value};
  const std::span<const int> descriptors = descriptor >= 0 ? std::span(&descriptor, 1) : std::span<const int>();
  hp::send_message(fd, hp::bytes_of(reply), descriptors);
}

// Zero is skipped because a greeting token of zero asks for a new process. The static mutex
// serialises use of the shared generator.
std::uint64_t new_token() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  std::uint64_t token = 0;
  while (token == 0) token = generator();
  return token;
}

}  // namespace

IoServer::IoServer(kf::IoManager& io, const std::filesystem::path& socket, ConnectionLimits limits)
    : io_(io),
      socket_path_(socket),
      limits_(limits),
      listen_fd_(hp::listen_seqpacket(socket, 0660)),
      spare_fd_(open_spare_descriptor()) {
  // errno still holds listen_seqpacket's failure; no thread has been started yet.
  if (listen_fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot listen on " + socket.string());
  // Started last, once every member is set, because the acceptor uses them at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// stop() returns at once when stopping_ is already set, so an earlier explicit stop is not
// repeated.
IoServer::~IoServer() {
  stop();
  if (spare_fd_ >= 0) ::close(spare_fd_);
}

// Returns only when accept_failed says to stop; stop() shuts listen_fd_ down so that a blocked
// accept4 fails.
void IoServer::accept_loop() {
  while (true) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (!accept_failed(errno)) return;
      continue;
    }
    // out_of_descriptors_ is touched only by the acceptor thread, so it needs no lock.
    if (out_of_descriptors_) {
      out_of_descriptors_ = false;
      log("descriptors available again: accepting clients");
    }
    start_serving(fd);
  }
}

// Whether the acceptor goes on after accept4 failed with error.
bool IoServer::accept_failed(int error) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
  }
  // These errors are retried at once, without the back-off.
  if (error == EINTR || error == ECONNABORTED) return true;
  if (error == EMFILE || error == ENFILE) {
    if (!out_of_descriptors_) {
      out_of_descriptors_ = true;
      log(std::string("out of descriptors (") + std::strerror(error) + "): refusing clients until some are freed");
    }
    // The spare descriptor makes room to take the waiting client and close it.
    if (spare_fd_ < 0) spare_fd_ = open_spare_descriptor();
    if (spare_fd_ >= 0) {
      ::close(spare_fd_);
      const int refused = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (refused >= 0) ::close(refused);
      spare_fd_ = open_spare_descriptor();
    }
  }
  // Every other failure, including a descriptor shortage, waits 100 ms before the next try.
  std::this_thread::sleep_for(kAcceptBackOff);
  return true;
}

void IoServer::start_serving(int fd) {
  ucred peer{};
  // The lock is held until the entry is added, so stop() cannot slip in between, and the new
  // thread's locked uses of connections_[fd] find the entry.
  std::lock_guard lock(mutex_);
  if (stopping_ || !peer_credentials(fd, peer)) {
    ::close(fd);
    return;
  }
  // Refused before a thread is made for it: the greeting's answer is waiting
  // when the client has sent its greeting.
  if (!admits(peer)) {
    const hp::Reply refused{{hp::MessageType::Reply, nt::kQuotaExceeded, 0}, 0};
    hp::send_message(fd, hp::bytes_of(refused), {}, -1, false);
    ::close(fd);
    return;
  }
  try {
    std::thread([this, fd, peer] { serve(fd, peer); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the client finds its connection closed.
    ::close(fd);
    return;
  }
  ++threads_;
  connections_.emplace(fd, Connection{peer, Kind::Greeting, 0, {}});
}

// Greeting connections count too. With per_user 1024, a user holding 1023 connections is admitted,
// and one holding 1024 is refused.
bool IoServer::admits(const ucred& peer) const {
  const auto users = std::count_if(connections_.begin(), connections_.end(),
                                   [&](const auto& entry) { return entry.second.peer.uid == peer.uid; });
  return connections_.size() < limits_.total && static_cast<std::size_t>(users) < limits_.per_user;
}

// The caller must hold mutex_.
std::size_t IoServer::count(Kind kind, pid_t pid) const {
  return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(), [&](const auto& entry) {
    return entry.second.kind == kind && entry.second.peer.pid == pid;
  }));
}

void IoServer::serve(int fd, ucred peer) {
  hp::Hello hello{};
  std::shared_ptr<ClientConnection> connection;
  if (receive_hello(fd, hello)) {
    // After the mismatch reply, the connection falls through to be closed.
    if (hello.version != hp::kVersion) {
      send_reply(fd, hp::kVersionMismatch, 0);
    } else if (hello.token == 0) {
      // A mapping area that cannot be used is none: the process's mappings fail.
      MappingArea area;
      // An invalid area is left default-constructed.
      if (MappingArea::valid(hello.mapping_area, hello.mapping_area_length)) {
        area = MappingArea(hello.mapping_area, hello.mapping_area_length);
      }
      if (const std::shared_ptr<ClientProcess> process = new_process(fd, peer, std::move(area))) {
        // The liveness page comes with the answer; a process that cannot be
        // given one is served all the same, without that warning.
        const int liveness = liveness_.read_only_descriptor();
        send_reply(fd, nt::kSuccess, process->token(), liveness);
        // The host's own copy is closed once the reply has gone.
        if (liveness >= 0) ::close(liveness);
        // Blocks for as long as the process link lasts.
        serve_process_link(fd, process);
      } else {
        send_reply(fd, nt::kQuotaExceeded, 0);
      }
    } else if (auto process = join_process(fd, peer, hello.token)) {
      // Recorded as served, so shut_down reaches this connection through it; from here on, the
      // socket is closed by the connection.
      connection = std::make_shared<ClientConnection>(fd, process, io_, flusher_);
      {
        std::lock_guard lock(mutex_);
        connections_[fd].served = connection;
      }
      // A process that ended meanwhile shut down its threads before this one
      // was known: end this one too.
      if (process->ended()) connection->shut_down();
      send_reply(fd, nt::kSuccess, 0);
    } else {
      nt::Status refusal = nt::kAccessDenied;
      {
        std::lock_guard lock(mutex_);
        // Counted again to tell a full process (kQuotaExceeded) from a token that is unknown or
        // not the peer's (kAccessDenied), because join_process returns null for both.
        if (count(Kind::Thread, peer.pid) >= ClientProcess::kMaxConnections) refusal = nt::kQuotaExceeded;
      }
      send_reply(fd, refusal, 0);
    }
  }
  // Blocks for the thread connection's life.
  if (connection) connection->serve();
  {
    std::lock_guard lock(mutex_);
    connections_.erase(fd);
    // A connection closes its socket when the last request it carries is done.
    if (!connection) ::close(fd);
  }
  // This thread's reference is dropped before reap, so the process can count as gone.
  connection.reset();
  reap();
  std::lock_guard lock(mutex_);
  // The last thread out wakes stop().
  if (--threads_ == 0) idle_.notify_all();
}

std::shared_ptr<ClientProcess> IoServer::new_process(int fd, const ucred& peer, MappingArea area) {
  std::lock_guard lock(mutex_);
  // Process links are counted by pid, across every process record of that pid.
  if (count(Kind::ProcessLink, peer.pid) >= kMaxProcessLinks) return nullptr;
  auto process = std::make_shared<ClientProcess>(new_token(), peer.pid, peer.uid, std::move(area));
  processes_.emplace(process->token(), process);
  connections_[fd].kind = Kind::ProcessLink;
  connections_[fd].token = process->token();
  return process;
}

std::shared_ptr<ClientProcess> IoServer::join_process(int fd, const ucred& peer, std::uint64_t token) {
  std::lock_guard lock(mutex_);
  auto found = processes_.find(token);
  // A thread connection must come from the process the token was given to.
  if (found == processes_.end() || found->second->ended() ||
      found->second->id() != static_cast<std::uint32_t>(peer.pid) || found->second->uid() != peer.uid ||
      count(Kind::Thread, peer.pid) >= ClientProcess::kMaxConnections) {
    return nullptr;
  }
  connections_[fd].kind = Kind::Thread;
  connections_[fd].token = token;
  return found->second;
}

void IoServer::serve_process_link(int fd, const std::shared_ptr<ClientProcess>& process) {
  // The process connection carries nothing after the greeting; its end is the
  // end of the process.
  std::byte buffer[64];
  hp::ReceivedMessage received;
  // Stops when receiving fails or a zero-length message arrives, which means the peer closed.
  while (hp::receive_message(fd, buffer, received) && received.length != 0) {
    if (received.descriptor >= 0) ::close(received.descriptor);
  }
  // The process ends before its threads are shut down, so join_process, which checks ended(),
  // refuses any new thread connection for it.
  process->end(io_);
  shut_down_threads_of(process->token());
}

// A connection with no ClientConnection is blocked in the greeting or the process link, and
// shutdown makes its receive return.
void IoServer::shut_down(int fd, const Connection& connection) {
  if (const std::shared_ptr<ClientConnection> served = connection.served.lock()) {
    served->shut_down();
  } else {
    ::shutdown(fd, SHUT_RDWR);
  }
}

void IoServer::shut_down_threads_of(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  for (const auto& [fd, connection] : connections_) {
    if (connection.kind == Kind::Thread && connection.token == token) shut_down(fd, connection);
  }
}

void IoServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // Every connection is shut down under the lock, so no new one can register in between.
    for (const auto& [fd, connection] : connections_) shut_down(fd, connection);
  }
  // Released so that clients can tell, without a call, that this instance has stopped serving.
  liveness_.release();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // accept4 now fails, and accept_failed sees stopping_ and returns false.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  ::unlink(socket_path_.c_str());
  std::unique_lock lock(mutex_);
  // The detached serving threads are only tracked by threads_, so this wait is what ensures that
  // none is left running.
  idle_.wait(lock, [&] { return threads_ == 0; });
  std::vector<std::shared_ptr<ClientProcess>> processes;
  for (auto& [token, process] : processes_) processes.push_back(process);
  // Processes are ended after the lock is released.
  lock.unlock();
  for (auto& process : processes) process->end(io_);
}

// Processes are copied under the lock, and their files are walked without it. A board at bus 0,
// slot 3, function 1 shows as "0:3.1".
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
  // records counts every process record, ended ones included; the other counts skip ended
  // processes.
  counts.records = processes_.size();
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
  // Removes only the processes whose gone() is true.
  std::erase_if(processes_, [](const auto& entry) { return entry.second->gone(); });
}

}  // namespace zyn::khost
