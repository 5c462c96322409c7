// What a client can do with the memory the kernel host shares with it: exactly
// what its open was granted. A read-only open's descriptors and mappings give
// no way to write, reseal, resize or reopen for writing, tried by a client
// that is not root; a control open's writable descriptors cannot be resealed
// or resized either, so no client can break later opens.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "hostile_clients.h"

namespace zyn {
namespace {

using namespace hostile;

// What a client tried on one descriptor, each an errno (0: it worked).
struct Attempts {
  int reopen_for_writing = 0;
  int writable_mapping = 0;
  int protect_for_writing = 0;
  int write = 0;
  int shrink = 0;
  int grow = 0;
  int seal = 0;
  int change_mode = 0;
};

int error_of(bool worked) { return worked ? 0 : errno; }

Attempts try_to_write(int fd, const hp::MapEntry& entry, bool try_mode) {
  Attempts attempts;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int reopened = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
  attempts.reopen_for_writing = error_of(reopened >= 0);
  if (reopened >= 0) ::close(reopened);
  void* writable_mapping =
      ::mmap(nullptr, entry.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(entry.offset));
  attempts.writable_mapping = error_of(writable_mapping != MAP_FAILED);
  if (writable_mapping != MAP_FAILED) ::munmap(writable_mapping, entry.length);
  void* mapping = ::mmap(nullptr, entry.length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(entry.offset));
  if (mapping != MAP_FAILED) {
    attempts.protect_for_writing = error_of(::mprotect(mapping, entry.length, PROT_READ | PROT_WRITE) == 0);
    ::munmap(mapping, entry.length);
  }
  const std::uint8_t byte = 0xC3;
  attempts.write = error_of(::pwrite(fd, &byte, 1, static_cast<off_t>(entry.offset)) == 1);
  struct stat status {};
  ::fstat(fd, &status);
  attempts.shrink = error_of(::ftruncate(fd, 0) == 0);
  attempts.grow = error_of(::ftruncate(fd, status.st_size + 4096) == 0);
  attempts.seal = error_of(::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) == 0);
  if (try_mode) attempts.change_mode = error_of(::fchmod(fd, 0666) == 0);
  return attempts;
}

// Runs try_to_write on every descriptor in a child process that is not root
// (nobody, when this test runs as root; else this user, who owns the host's
// memory and may change its mode: that is not tried then). What the child
// managed, one line per descriptor: the attempts that worked, by name.
std::string try_as_another_user(const std::vector<int>& descriptors, const hp::Map& map) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const bool root = ::geteuid() == 0;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    constexpr uid_t kNobody = 65534;
    if (root && (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(3);
    }
    // /proc/self stays the process's own after the change of user.
    ::prctl(PR_SET_DUMPABLE, 1);
    std::string report;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
      const Attempts a = try_to_write(descriptors[i], map.entries[i], root);
      report += "descriptor " + std::to_string(i) + ":";
      const std::pair<const char*, int> named[] = {
          {" reopen", a.reopen_for_writing}, {" mmap", a.writable_mapping}, {" mprotect", a.protect_for_writing},
          {" write", a.write},               {" shrink", a.shrink},          {" grow", a.grow},
          {" seal", a.seal},                 {" chmod", a.change_mode}};
      for (const auto& [name, error] : named) {
        if (error == 0 && (root || std::string(name) != " chmod")) report += name;
      }
      report += "\n";
    }
    [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + std::to_string(status);
  return report;
}

// The first message of an open: its Map, with its descriptors.
hp::Map open_and_take_map(RawClient& client, const std::u16string& path, std::uint32_t access,
                          std::vector<int>& descriptors) {
  std::array<std::byte, 256> message{};
  if (!client.create(path, access) || !client.next(message, descriptors)) return {};
  return message_as<hp::Map>(message);
}

TEST_F(HostileClients, AReadOnlyOpenGivesNoWayToWrite) {
  RawClient client(host_.state_directory());
  std::vector<int> descriptors;
  const hp::Map map = open_and_take_map(client, wide_path(), user::kGenericRead, descriptors);
  ASSERT_EQ(map.header.type, hp::MessageType::Map);
  ASSERT_EQ(descriptors.size(), 3u);  // register windows 1 and 2, the shared block
  const auto before = host_.admin()->do_output(kAddress, 0);
  EXPECT_EQ(try_as_another_user(descriptors, map), "descriptor 0:\ndescriptor 1:\ndescriptor 2:\n");
  EXPECT_EQ(host_.admin()->do_output(kAddress, 0), before);
  for (int fd : descriptors) ::close(fd);
}

// A control open's descriptors write the memory, but cannot be resealed or
// resized: the next control open (the fixture's, at the end) maps as before.
TEST_F(HostileClients, AControlOpenCannotResealWhatTheHostShares) {
  RawClient client(host_.state_directory());
  std::vector<int> descriptors;
  const hp::Map map = open_and_take_map(client, wide_path(), user::kGenericRead | user::kGenericWrite, descriptors);
  ASSERT_EQ(descriptors.size(), 3u);
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(map.entries[i].writable, 1u);
    for (const int seal : {F_SEAL_WRITE, F_SEAL_FUTURE_WRITE, F_SEAL_SEAL}) {
      EXPECT_EQ(::fcntl(descriptors[i], F_ADD_SEALS, seal), -1);
      EXPECT_EQ(errno, EPERM);
    }
    EXPECT_EQ(::fcntl(descriptors[i], F_GET_SEALS) & F_SEAL_SEAL, F_SEAL_SEAL);
    ::close(descriptors[i]);
  }
}

// The liveness page every process gets with its greeting tells all clients
// that the host runs: none may write it.
TEST_F(HostileClients, TheLivenessPageIsReadOnlyForEveryClient) {
  int link = -1;
  int thread = -1;
  int liveness = -1;
  ASSERT_TRUE(connect_by_hand(host_.state_directory(), link, thread, &liveness));
  ASSERT_GE(liveness, 0);
  hp::Map page{};
  page.entries[0].length = hp::kLivenessPageSize;
  EXPECT_EQ(try_as_another_user({liveness}, page), "descriptor 0:\n");
  for (int fd : {liveness, link, thread}) ::close(fd);
}

// The ring's memory is as locked as the rest.
TEST_F(HostileClients, ARingCannotBeResealed) {
  RingClient client(host_.state_directory());
  ASSERT_EQ(client.open_ring(), nt::kSuccess);
  EXPECT_EQ(client.memfd_seal_error(), EPERM);
}

}  // namespace
}  // namespace zyn
