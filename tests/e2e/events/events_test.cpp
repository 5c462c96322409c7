// Interrupt events between processes: clients of their own attach events to
// one source and all wake on one interrupt; a client that dies with events
// attached leaves no reference behind in the kernel host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "kernel_host_process.h"
#include "platform/user/device_file.h"

namespace zyn::e2e {
namespace {

constexpr const char* kBoard = "switch=0,bus=1,slot=4";
constexpr const char* kAddress = "1:4";
constexpr std::uint32_t kDiInterruptChannel0 = 12;

// A client process with its standard output read line by line.
class Client {
 public:
  Client(const char* mode, const std::string& path, std::uint32_t id) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      const std::string id_text = std::to_string(id);
      execl(EVENTS_CLIENT, EVENTS_CLIENT, mode, path.c_str(), id_text.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    output_ = fdopen(pipe_fds[0], "r");
  }
  ~Client() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ != nullptr) std::fclose(output_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The next line the client printed; empty at its end.
  std::string line() {
    char buffer[128];
    if (std::fgets(buffer, sizeof buffer, output_) == nullptr) return {};
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  int exit_status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill_now() {
    kill(pid_, SIGKILL);
    exit_status();
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  FILE* output_ = nullptr;
};

class EventsAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    admin = host.admin();
    path = admin->devices().at(0).interface_path;
    ASSERT_EQ(user::DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead | user::kGenericWrite,
                                     user::kShareRead | user::kShareWrite, control),
              0u);
  }

  win::ErrorCode snap_start(std::uint32_t id) {
    const DiSnapStartInput input{id, 0, 1};
    user::Overlapped overlapped;
    std::uint32_t bytes = 0;
    return control->control(IOCTL_DI_SNAP_START, std::as_bytes(std::span(&input, 1)), {}, bytes, overlapped);
  }

  KernelHostProcess host{{.boards = {kBoard}, .driver = {}, .arguments = {}}};
  std::unique_ptr<khost::AdminClient> admin;
  std::string path;
  std::unique_ptr<user::DeviceFile> control;
};

TEST_F(EventsAcrossProcesses, TwoClientsAttachedToOneSourceBothWakeOnOneInterrupt) {
  ASSERT_EQ(snap_start(kDiInterruptChannel0), 0u);
  admin->set_di(kAddress, 0, 0);
  Client first("wait", path, kDiInterruptChannel0);
  Client second("wait", path, kDiInterruptChannel0);
  ASSERT_EQ(first.line(), "attached");
  ASSERT_EQ(second.line(), "attached");
  admin->set_di(kAddress, 0, 1);  // the rising edge of DI channel 0
  EXPECT_EQ(first.line(), "woke");
  EXPECT_EQ(second.line(), "woke");
  EXPECT_EQ(first.exit_status(), 0);
  EXPECT_EQ(second.exit_status(), 0);
}

TEST_F(EventsAcrossProcesses, ClientThatDiesWithEventsAttachedLeavesNoReferenceBehind) {
  const khost::AdminCounts before = admin->counts();
  {
    Client holder("hold", path, kDiInterruptChannel0);
    ASSERT_EQ(holder.line(), "attached");
    EXPECT_EQ(admin->counts().events, before.events + 1);
    holder.kill_now();
  }
  EXPECT_TRUE(eventually([&] {
    const khost::AdminCounts after = admin->counts();
    return after.events == before.events && after.files == before.files && after.processes == before.processes;
  })) << host.log();
  // The source still fires for the remaining handle without touching the dead client's event.
  ASSERT_EQ(snap_start(kDiInterruptChannel0), 0u);
  admin->set_di(kAddress, 0, 0);
  admin->set_di(kAddress, 0, 1);
  EXPECT_TRUE(host.running());
}

}  // namespace
}  // namespace zyn::e2e
