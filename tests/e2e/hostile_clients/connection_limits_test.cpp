// Connections are counted by the client's process, by its user and in total,
// whatever sequence of connects and exits a client tries: ending its process
// connection does not free its thread connections' places (they end with it),
// and forking children share their user's places.
#include <dirent.h>
#include <sys/wait.h>

#include "hostile_clients.h"

namespace zyn {
namespace {

using namespace hostile;

// A connection greeted by hand: the greeting's status and value.
struct Greeted {
  int fd = -1;
  std::uint32_t status = 0xFFFFFFFF;
  std::uint64_t value = 0;
};

Greeted greet(const std::filesystem::path& state_directory, std::uint64_t token) {
  Greeted greeted;
  greeted.fd = hp::connect_seqpacket(hp::io_socket_path(state_directory));
  hp::Reply reply{};
  hp::ReceivedMessage received;
  if (greeted.fd < 0) return greeted;
  // A connection refused before its greeting finds the refusal waiting.
  hp::send_message(greeted.fd, hp::bytes_of(hp::Hello{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, token,
                                                      RawClient::kArea, RawClient::kAreaLength}));
  if (hp::wait_readable(greeted.fd, std::chrono::seconds(60)) &&
      hp::receive_message(greeted.fd, writable(reply), received) && received.length == sizeof reply) {
    greeted.status = reply.header.status;
    greeted.value = reply.value;
  }
  return greeted;
}

// Whether the host has closed (or shut down) its side of a connection.
bool ended_by_host(int fd) {
  std::array<std::byte, 64> message{};
  hp::ReceivedMessage received;
  return hp::wait_readable(fd, std::chrono::seconds(60)) && hp::receive_message(fd, message, received) &&
         received.length == 0;
}

std::size_t threads_of(pid_t pid) {
  std::size_t count = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tasks)) ++count;
  return count;
}

// The bypass: a process fills its share of thread connections, ends its
// process connection and starts another. The host shuts down the first
// record's thread connections when its process connection ends, and never
// serves more than the share of one process at a time.
TEST_F(HostileClients, EndingTheProcessConnectionEndsItsThreadConnections) {
  constexpr std::size_t kShare = khost::ClientProcess::kMaxConnections;
  const std::size_t idle_threads = threads_of(host_.pid());
  std::vector<int> held;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Greeted link = greet(host_.state_directory(), 0);
    ASSERT_EQ(link.status, nt::kSuccess);
    std::vector<int> threads;
    std::uint32_t refused = nt::kSuccess;
    while (refused == nt::kSuccess && threads.size() <= kShare) {
      const Greeted thread = greet(host_.state_directory(), link.value);
      held.push_back(thread.fd);
      if (thread.status == nt::kSuccess) threads.push_back(thread.fd);
      refused = thread.status;
    }
    EXPECT_EQ(threads.size(), kShare);
    EXPECT_EQ(refused, nt::kQuotaExceeded);
    EXPECT_LE(threads_of(host_.pid()), idle_threads + kShare + 2);
    ::close(link.fd);
    // Each of the ended record's thread connections is ended by the host,
    // although this client keeps its end open.
    for (int fd : threads) EXPECT_TRUE(ended_by_host(fd));
    EXPECT_TRUE(e2e::eventually([&] { return threads_of(host_.pid()) <= idle_threads + 1; }))
        << threads_of(host_.pid()) << " threads, " << idle_threads << " when idle";
  }
  for (int fd : held) ::close(fd);
}

// A thread connection of a process that has ended creates no event.
TEST_F(HostileClients, AnEndedProcessGetsNoEvents) {
  const Greeted link = greet(host_.state_directory(), 0);
  ASSERT_EQ(link.status, nt::kSuccess);
  const Greeted thread = greet(host_.state_directory(), link.value);
  ASSERT_EQ(thread.status, nt::kSuccess);
  ::close(link.fd);
  EXPECT_TRUE(e2e::eventually([&] { return host_.admin()->counts().processes == 0; }));
  hp::send_message(thread.fd, hp::bytes_of(hp::CreateEvent{{hp::MessageType::CreateEvent, 0, 0}}));
  EXPECT_TRUE(ended_by_host(thread.fd));
  EXPECT_EQ(host_.admin()->counts().events, 0u);
  ::close(thread.fd);
}

// Forking clients, each with a process connection and a thread connection:
// together they get the places of their user (or of the host) and no more,
// the rest refused with the quota status; once they are gone, others connect.
struct LimitCase {
  const char* option;
};

class LimitedHost : public HostileClients, public ::testing::WithParamInterface<LimitCase> {
 protected:
  static constexpr std::size_t kLimit = 16;
  LimitedHost() : HostileClients({GetParam().option, std::to_string(kLimit)}) {}
};

TEST_P(LimitedHost, ForkingClientsShareTheLimit) {
  constexpr int kChildren = 12;  // 24 connections wanted
  std::vector<pid_t> children;
  std::vector<int> reports;
  for (int child = 0; child < kChildren; ++child) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      const Greeted link = greet(host_.state_directory(), 0);
      const Greeted thread = link.status == nt::kSuccess ? greet(host_.state_directory(), link.value) : Greeted{};
      const std::uint32_t statuses[2] = {link.status, thread.status};
      [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], statuses, sizeof statuses);
      while (true) ::pause();
    }
    ::close(pipe_fds[1]);
    children.push_back(pid);
    reports.push_back(pipe_fds[0]);
  }
  std::size_t granted = 0;
  std::size_t refused = 0;
  for (int fd : reports) {
    std::uint32_t statuses[2] = {};
    ASSERT_EQ(::read(fd, statuses, sizeof statuses), static_cast<ssize_t>(sizeof statuses));
    for (const std::uint32_t status : statuses) {
      if (status == nt::kSuccess) ++granted;
      if (status == nt::kQuotaExceeded) ++refused;
    }
    ::close(fd);
  }
  EXPECT_EQ(granted, kLimit);
  EXPECT_GE(refused, 1u);
  for (pid_t pid : children) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(e2e::eventually([&] { return host_.admin()->counts().processes == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitedHost,
                         ::testing::Values(LimitCase{"--max-user-connections"}, LimitCase{"--max-connections"}),
                         [](const ::testing::TestParamInfo<LimitCase>& param) {
                           return param.index == 0 ? "PerUser" : "Total";
                         });

}  // namespace
}  // namespace zyn
