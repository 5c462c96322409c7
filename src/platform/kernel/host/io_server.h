#pragma once
// The I/O manager's socket: accepts client connections, identifies each peer
// by its credentials, gives every client process a process object and serves
// each client thread's connection on a thread of its own. When a process's
// process connection ends (the process exited, was killed or let go), every
// handle it held is closed, and its record goes once nothing of it is left.
//
// Running out of descriptors does not end the service: the acceptor takes
// the waiting clients and closes them at once, waits a little and tries again.
//
// Connections are counted by the client's process (its pid while it lives),
// by its user and in total, whichever process records they belong to: a
// process has at most kMaxProcessLinks process connections and
// ClientProcess::kMaxConnections thread connections, a user and the host as a
// whole at most the limits' numbers of connections of any kind. What goes
// beyond is refused with kQuotaExceeded before a thread is made for it. When a
// process connection ends, every thread connection of that process record is
// shut down too.
//
// Every client process gets a read-only descriptor of the host's liveness page
// with the answer to its process greeting; stop() releases the page.
#include <sys/socket.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/host/client_connection.h"
#include "platform/kernel/host/client_process.h"
#include "platform/kernel/host/liveness_page.h"
#include "platform/kernel/host/outbox_flusher.h"
#include "platform/kernel/io_manager.h"

namespace zyn::khost {

struct OpenHandle {
  std::uint32_t process_id = 0;
  std::uint64_t handle = 0;
  std::uint32_t granted_access = 0;
  std::string device;  // the board's place on its bus
};

// How many connections of any kind one user, and all users together, may hold.
struct ConnectionLimits {
  std::size_t per_user = 1024;
  std::size_t total = 4096;
};

struct HandleCounts {
  std::size_t processes = 0;
  std::size_t records = 0;  // process objects kept, ended ones included
  std::size_t files = 0;
  std::size_t events = 0;
};

class IoServer {
 public:
  // Process connections one client process may hold at a time (a process that
  // lost its connection makes a new one).
  static constexpr std::size_t kMaxProcessLinks = 4;

  // Listens on the socket (mode 0660). Throws std::system_error.
  IoServer(kf::IoManager& io, const std::filesystem::path& socket, ConnectionLimits limits = {});
  ~IoServer();
  IoServer(const IoServer&) = delete;
  IoServer& operator=(const IoServer&) = delete;

  // Takes no more connections, ends every connection and every process (their
    // handles closed) and returns when no connection thread is left.
  void stop();

  std::vector<OpenHandle> open_handles() const;
  HandleCounts counts() const;

 private:
  enum class Kind { Greeting, ProcessLink, Thread };
  struct Connection {
    ucred peer{};
    Kind kind = Kind::Greeting;
    std::uint64_t token = 0;  // the process record of a thread connection or process link
    std::weak_ptr<ClientConnection> served;
  };

  void accept_loop();
  bool accept_failed(int error);
  void start_serving(int fd);
  // Whether the peer's user and the host have room for one more connection.
  bool admits(const ucred& peer) const;
  std::size_t count(Kind kind, pid_t pid) const;
  void serve(int fd, ucred peer);
  // A new process object; null when the peer has kMaxProcessLinks already.
  std::shared_ptr<ClientProcess> new_process(int fd, const ucred& peer, MappingArea area);
  // The thread connection's process; null when the token names none of the
  // peer's or the process has ClientProcess::kMaxConnections already.
  std::shared_ptr<ClientProcess> join_process(int fd, const ucred& peer, std::uint64_t token);
  void shut_down(int fd, const Connection& connection);
  void shut_down_threads_of(std::uint64_t token);
  // Forgets processes that ended and whose file objects are all gone.
  void reap();
  void serve_process_link(int fd, const std::shared_ptr<ClientProcess>& process);

  kf::IoManager& io_;
  const std::filesystem::path socket_path_;
  const ConnectionLimits limits_;
  // Shared with the connections, which may outlive the server while the
  // driver still holds a request of theirs.
  const std::shared_ptr<OutboxFlusher> flusher_ = std::make_shared<OutboxFlusher>();
  int listen_fd_;
  // Tells client processes, without a call, whether this instance still serves.
  LivenessPage liveness_;
  // Held for the moment the process runs out of descriptors: given up to
  // accept and close the waiting client, so that it fails instead of hanging.
  int spare_fd_;
  bool out_of_descriptors_ = false;  // logged once per shortage (acceptor only)
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  bool stopping_ = false;
  std::size_t threads_ = 0;
  std::map<int, Connection> connections_;  // by socket: every connection being served
  std::map<std::uint64_t, std::shared_ptr<ClientProcess>> processes_;
};

}  // namespace zyn::khost
