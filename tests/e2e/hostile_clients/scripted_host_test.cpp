// The library against a kernel host whose moves a test scripts, in a process of
// its own: orders of messages a real host produces only by chance, and
// mappings a client cannot make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "kernel_host_process.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/request_ring.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/nt_status.h"
#include "platform/user/device_file.h"

namespace zyn {
namespace {

namespace hp = host_protocol;
using namespace std::chrono_literals;

constexpr std::uint64_t kHandle = 0x1000;
constexpr std::uint32_t kCode = 0x222004;

// The host's side of one client: its process connection and one thread
// connection with a ring, as far as the greeting, the ring and one create.
class ScriptedConnection {
 public:
  explicit ScriptedConnection(int listener) {
    link_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    hp::Hello hello{};
    if (!receive(link_, hello)) throw std::runtime_error("no process greeting");
    area_ = hello.mapping_area;
    reply(link_, nt::kSuccess, 77);
    thread_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (!receive(thread_, hello)) throw std::runtime_error("no thread greeting");
    reply(thread_, nt::kSuccess, 0);
    hp::OpenRing open{};
    if (!receive(thread_, open)) throw std::runtime_error("no OpenRing");
    int memfd = -1;
    ring_ = hp::HostRing::create(memfd);
    reply(thread_, nt::kSuccess, 0, memfd);
    ::close(memfd);
  }
  ~ScriptedConnection() {
    ::close(thread_);
    ::close(link_);
  }
  ScriptedConnection(const ScriptedConnection&) = delete;
  ScriptedConnection& operator=(const ScriptedConnection&) = delete;

  // Takes the create (whatever it names).
  void take_create() {
    std::array<std::byte, 4096> message{};
    hp::ReceivedMessage received;
    if (!hp::receive_message(thread_, message, received)) throw std::runtime_error("no create");
  }
  // The next ring request (waiting for it).
  hp::RingRequest next_ring_request() {
    hp::RingRequest request;
    for (int look = 0; look < 60000; ++look) {
      if (ring_->next(request) == hp::RingRead::Request) return request;
      std::this_thread::sleep_for(1ms);
    }
    throw std::runtime_error("no ring request");
  }
  // Whether the client closes handle (the next socket message, other than a
  // doorbell, is that Close).
  bool closes(std::uint64_t handle) {
    std::array<std::byte, 256> message{};
    hp::ReceivedMessage received;
    while (hp::wait_readable(thread_, 60s) && hp::receive_message(thread_, message, received) &&
           received.length >= sizeof(hp::Header)) {
      hp::CloseHandle close{};
      std::memcpy(&close, message.data(), std::min(sizeof close, received.length));
      if (close.header.type == hp::MessageType::RingDoorbell) continue;
      return close.header.type == hp::MessageType::Close && close.handle == handle;
    }
    return false;
  }

  int socket() const { return thread_; }
  std::uint64_t area() const { return area_; }
  hp::HostRing& ring() { return *ring_; }
  void reply(int fd, std::uint32_t status, std::uint64_t value, int descriptor = -1) {
    const hp::Reply answer{{hp::MessageType::Reply, status, 0}, value};
    hp::send_message(fd, hp::bytes_of(answer), {}, descriptor);
  }

 private:
  template <class T>
  static bool receive(int fd, T& value) {
    hp::ReceivedMessage received;
    return hp::wait_readable(fd, 60s) &&
           hp::receive_message(fd, std::as_writable_bytes(std::span(&value, 1)), received) &&
           received.length == sizeof value;
  }

  int link_ = -1;
  int thread_ = -1;
  std::uint64_t area_ = 0;
  std::unique_ptr<hp::HostRing> ring_;
};

// A scripted kernel host on a state directory of its own (ZYN_ROOT points at
// it meanwhile): the script runs in a child process, which exits with 0 when
// every step of it held.
class ScriptedHost {
 public:
  explicit ScriptedHost(const std::function<bool(ScriptedConnection&)>& script) {
    std::filesystem::create_directories(hp::runtime_directory(directory_.path()));
    ::setenv("ZYN_ROOT", directory_.path().c_str(), 1);
    const int listener = hp::listen_seqpacket(hp::io_socket_path(directory_.path()), 0600);
    if (listener < 0) throw std::runtime_error("cannot listen");
    child_ = ::fork();
    if (child_ == 0) {
      bool held = false;
      try {
        ScriptedConnection connection(listener);
        held = script(connection);
      } catch (const std::exception&) {
        held = false;
      }
      ::_exit(held ? 0 : 1);
    }
    ::close(listener);
  }
  ~ScriptedHost() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::unsetenv("ZYN_ROOT");
  }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  // Whether the script ran to its end and every step held.
  bool held() {
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  e2e::TemporaryDirectory directory_;
  pid_t child_ = -1;
};

win::ErrorCode open_scripted(std::unique_ptr<user::DeviceFile>& file) {
  return user::DeviceFile::open(u"\\\\.\\scripted", user::kGenericRead, user::kShareRead, file);
}

// A ring call the driver pended and completed at once: the host writes the
// ring's Pending and sends the socket's Completed, and the client, waiting,
// may read the socket before it sees the ring. Here the Completed comes first,
// while the client waits on its ring: the completion is kept, and the request
// is complete as soon as the ring says it was pended.
TEST(ScriptedHost, ACompletionThatComesBeforeItsRingPendingIsKept) {
  ScriptedHost host([](ScriptedConnection& connection) {
    connection.take_create();
    connection.reply(connection.socket(), nt::kSuccess, kHandle);
    const hp::RingRequest request = connection.next_ring_request();
    const hp::Completion completed{{hp::MessageType::Completed, nt::kSuccess, request.id}, 4};
    const std::array<std::byte, 4> output{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    hp::send_message(connection.socket(), hp::bytes_of(completed), output);
    // Long enough for the client to give up waiting on the ring a few times
    // and read its socket.
    std::this_thread::sleep_for(400ms);
    connection.ring().answer(hp::MessageType::Pending, nt::kPending, 0, {}, 0);
    return connection.closes(kHandle);
  });
  std::unique_ptr<user::DeviceFile> file;
  ASSERT_EQ(open_scripted(file), win::kSuccess);
  std::array<std::byte, 4> output{};
  std::uint32_t returned = 0;
  user::Overlapped overlapped;
  ASSERT_EQ(file->control(kCode, {}, output, returned, overlapped), win::kIoPending);
  EXPECT_EQ(file->overlapped_result(overlapped, returned, false), win::kSuccess);
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(output[3], std::byte{4});
  file.reset();
  EXPECT_TRUE(host.held());
}

// Mappings the client cannot make end the open that brought them with "no
// system resources", and the handle is closed again: nothing is left mapped
// where the library would later read.
TEST(ScriptedHost, AnOpenWhoseMappingsCannotBeMadeFails) {
  enum class Fault { UnmappableDescriptor, OutsideTheArea, FewerDescriptorsThanEntries };
  for (const Fault fault : {Fault::UnmappableDescriptor, Fault::OutsideTheArea, Fault::FewerDescriptorsThanEntries}) {
    SCOPED_TRACE(static_cast<int>(fault));
    ScriptedHost host([fault](ScriptedConnection& connection) {
      connection.take_create();
      int pipe_fds[2];
      if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
      const int shm = ::memfd_create("scripted", MFD_CLOEXEC);
      if (shm < 0 || ::ftruncate(shm, 4096) != 0) return false;
      hp::Map map{};
      map.header = {hp::MessageType::Map, 0, 0};
      map.count = 2;
      map.entries[0] = {connection.area(), 0, 4096, 0, 0};
      map.entries[1] = {connection.area() + 4096, 0, 4096, 0, 0};
      std::array<int, 2> descriptors{shm, shm};
      std::size_t sent = 2;
      switch (fault) {
        case Fault::UnmappableDescriptor: descriptors[1] = pipe_fds[0]; break;
        case Fault::OutsideTheArea: map.entries[1].address = 0x1000; break;
        case Fault::FewerDescriptorsThanEntries: sent = 1; break;
      }
      hp::send_message(connection.socket(), hp::bytes_of(map), std::span<const int>(descriptors).first(sent));
      connection.reply(connection.socket(), nt::kSuccess, kHandle);
      return connection.closes(kHandle);
    });
    std::unique_ptr<user::DeviceFile> file;
    EXPECT_EQ(open_scripted(file), win::kNoSystemResources);
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(host.held());
  }
}

}  // namespace
}  // namespace zyn
