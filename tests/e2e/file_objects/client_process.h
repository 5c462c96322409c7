#pragma once
// A file_objects_client in a process of its own, talked to over a socket pair
// that is its stdin and stdout: one command line out, one answer line back.
//
//   ClientProcess holder(device_path);
//   EXPECT_EQ(holder.ask("open rw"), "opened 00000000");
//   holder.kill();   // SIGKILL, reaped before this returns
#include <sys/types.h>

#include <string>

namespace zyn::e2e {

class ClientProcess {
 public:
  // Throws std::system_error when the process cannot be started.
  explicit ClientProcess(const std::string& device_path);
  // Ends its input, lets it leave (killing it after a generous wait) and reaps it.
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Sends one command; its answer line, or "" when the process is gone or
  // did not answer within a minute.
  std::string ask(const std::string& command);
  void kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  std::string pending_;
};

}  // namespace zyn::e2e
