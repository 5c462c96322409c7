#pragma once
// The admin channel: a socket only the kernel host's owner (or root) may use.
// Each message is one command line; each answer is "ok" followed by lines of
// tab-separated fields, or "error <reason>". The commands:
//   status
//   devices                      address, switch, instance id, interface path, device number, state
//   handles                      process id, handle, granted access, board address
//   counts                       pool allocations, processes, files, events
//   add <board>                  as --board: switch=S,bus=B,slot=D[,function=F][,order=...]
//   stop|restart|surprise-remove <address>   (restart <address> cold: the board boots its flash)
//   di <address> <port> <value>            di-bit <address> <port> <bit> <0|1>
//   pulse-di <address> <port> <bit> <count>
//   pulse-train <address> <counter> <hz> <duty>    pulses <address> <counter> <count>
//   counter-input|gate <address> <counter> <0|1>    wire <address> <from> <to>
//   read-di|read-do <address> <port>
//   line-raised <address>        when the board last raised its interrupt line:
//                                CLOCK_MONOTONIC nanoseconds, 0 when it never did
//   fault <address> <name> [window=N] [value=N] [count=N]
//   clear-fault <address> <name>      clear-faults <address>
// Board addresses are bus:slot[.function].
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace zyn::khost {

class KernelHost;

class AdminServer {
 public:
  // Listens on the socket (mode 0600). Throws std::system_error.
  AdminServer(KernelHost& host, const std::filesystem::path& socket);
  ~AdminServer();
  AdminServer(const AdminServer&) = delete;
  AdminServer& operator=(const AdminServer&) = delete;

  void stop();

  // Runs one command line and returns the answer.
  std::string execute(std::string_view command);

 private:
  void accept_loop();
  void serve(int fd);

  KernelHost& host_;
  const std::filesystem::path socket_path_;
  int listen_fd_;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool stopping_ = false;
  std::size_t threads_ = 0;
  std::set<int> open_fds_;
};

}  // namespace zyn::khost
