#pragma once
// The I/O manager's socket: accepts client connections, identifies each peer
// by its credentials, gives every client process a process object and serves
// each client thread's connection on a thread of its own. When a process's
// process connection ends (the process exited, was killed or let go), every
// handle it held is closed, and its record goes once nothing of it is left.
//
// Running out of descriptors does not end the service: the acceptor takes
// the waiting clients and closes them at once, waits a little and tries again.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/host/client_connection.h"
#include "platform/kernel/host/client_process.h"
#include "platform/kernel/io_manager.h"

namespace zyn::khost {

struct OpenHandle {
  std::uint32_t process_id = 0;
  std::uint64_t handle = 0;
  std::uint32_t granted_access = 0;
  std::string device;  // the board's place on its bus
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
  IoServer(kf::IoManager& io, const std::filesystem::path& socket);
  ~IoServer();
  IoServer(const IoServer&) = delete;
  IoServer& operator=(const IoServer&) = delete;

  // Takes no more connections, ends every connection and every process (their
    // handles closed) and returns when no connection thread is left.
  void stop();

  std::vector<OpenHandle> open_handles() const;
  HandleCounts counts() const;

 private:
  void accept_loop();
  bool accept_failed(int error);
  void start_serving(int fd);
  void serve(int fd);
  // A new process object; null when the peer has kMaxProcessLinks already.
  std::shared_ptr<ClientProcess> new_process(pid_t pid, uid_t uid, MappingArea area);
  // Forgets processes that ended and whose file objects are all gone.
  void reap();
  std::shared_ptr<ClientProcess> find_process(std::uint64_t token, pid_t pid, uid_t uid) const;
  void serve_process_link(int fd, const std::shared_ptr<ClientProcess>& process);

  kf::IoManager& io_;
  const std::filesystem::path socket_path_;
  int listen_fd_;
  // Held for the moment the process runs out of descriptors: given up to
  // accept and close the waiting client, so that it fails instead of hanging.
  int spare_fd_;
  bool out_of_descriptors_ = false;  // logged once per shortage (acceptor only)
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  bool stopping_ = false;
  std::size_t threads_ = 0;
  std::set<int> open_fds_;  // connections being served, to shut down at stop()
  std::map<std::uint64_t, std::shared_ptr<ClientProcess>> processes_;
};

}  // namespace zyn::khost
