// What a request costs the kernel host once a thread has made its first: its
// connection's thread allocates nothing and takes at most one lock (the
// device's synchronisation lock the driver asked for) per request, on the
// socket and through the request ring. The test counts, on the connection's
// thread only, the calls of the global allocation functions and of
// pthread_mutex_lock, which every standard mutex goes through.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "bench_fixture.h"
#include "platform/kernel/host/client_connection.h"
#include "platform/kernel/host/client_process.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/request_ring.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/object_impl.h"

namespace {

// Totals across all threads, but only calls made on a thread whose t_counted is set are added.
std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_locks{0};
// Set only on the connection's serving thread, so the test thread's own allocations and locks stay
// out of the counts.
thread_local bool t_counted = false;

// A zero size is passed to malloc as 1, so a zero-byte new still gets its own pointer. Failure
// throws, as the throwing forms of new must.
void* allocate(std::size_t size) {
  if (t_counted) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

// These replace the global operators for the whole test binary. Only the throwing forms count; the
// nothrow forms and every delete go straight to malloc and free.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

// This definition interposes on the C library's function. The real one is found once, through
// RTLD_NEXT, and each call on a counted thread is tallied before forwarding.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(::dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (t_counted) g_locks.fetch_add(1, std::memory_order_relaxed);
  return real(mutex);
}

namespace zyn::kf::testing {
namespace {

namespace hp = host_protocol;

// Drives a real ClientConnection over a socket pair: the test speaks the client side on client_,
// while serve runs on its own thread with counting on.
class HostRequestPath : public SampleBench {
 protected:
  void SetUp() override {
    SampleBench::SetUp();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    // pair[1] goes to the connection; client_ is the end the test reads and writes.
    client_ = pair[0];
    // Mappings are placed in an area the test never maps: it uses none.
    process_ = std::make_shared<khost::ClientProcess>(1, ::getpid(), ::getuid(),
                                                      khost::MappingArea(0x7e0000000000, 1 << 24));
    connection_ = std::make_shared<khost::ClientConnection>(pair[1], process_, io_, flusher_);
    // t_counted is set inside the server thread, so only serve's allocations and locks are
    // counted.
    server_ = std::thread([this] {
      t_counted = true;
      connection_->serve();
      t_counted = false;
    });
  }

  void TearDown() override {
    ::shutdown(client_, SHUT_RDWR);
    server_.join();
    ::close(client_);
    // The process is ended through the same IoManager before the connection is released.
    process_->end(io_);
    connection_.reset();
  }

  // The next message of the host that is not about a mapping.
  hp::Header next(std::array<std::byte, 512>& message) {
    // Skips Map and Unmap messages the host sends about the shared block and closes any
    // descriptors they carry. A failed or short read yields a default header.
    while (true) {
      hp::ReceivedMessage received;
      std::array<int, hp::kMaxDescriptors> descriptors{};
      std::size_t count = 0;
      if (!hp::receive_message(client_, message, received, descriptors, count) ||
          received.length < sizeof(hp::Header)) {
        return {};
      }
      for (std::size_t i = 0; i < count; ++i) ::close(descriptors[i]);
      hp::Header header;
      std::memcpy(&header, message.data(), sizeof header);
      if (header.type != hp::MessageType::Map && header.type != hp::MessageType::Unmap) return header;
    }
  }

  std::uint64_t open() {
    const std::u16string& link = device->impl().interfaces.at(0).link;
    const hp::Create create{{hp::MessageType::Create, 0, 0}, kGenericRead, 0};
    // The Create message carries the device interface's link as its payload; the reply's value is
    // the file id that later requests use.
    EXPECT_TRUE(hp::send_message(client_, hp::bytes_of(create), std::as_bytes(std::span(link))));
    std::array<std::byte, 512> message{};
    EXPECT_EQ(next(message).type, hp::MessageType::Reply);
    hp::Reply reply;
    std::memcpy(&reply, message.data(), sizeof reply);
    EXPECT_EQ(reply.header.status, nt::kSuccess);
    return reply.value;
  }

  // One echo request through the connection: its completion status.
  nt::Status echo(std::uint64_t file, std::uint64_t id) {
    const std::uint32_t input = 0xC0FFEE;
    // Sends 4 bytes of input and asks for no output size; the echo comes back after the Completion
    // header.
    const hp::Control control{{hp::MessageType::Control, 0, id}, file, sample::kEcho, sizeof input, 0};
    if (!hp::send_message(client_, hp::bytes_of(control), hp::bytes_of(input))) return nt::kUnsuccessful;
    std::array<std::byte, 512> message{};
    const hp::Header header = next(message);
    std::uint32_t output = 0;
    std::memcpy(&output, message.data() + sizeof(hp::Completion), sizeof output);
    // A reply of the wrong type, with the wrong id or without the same 4 bytes echoed back counts
    // as a failure.
    if (header.type != hp::MessageType::Completed || header.id != id || output != input) return nt::kUnsuccessful;
    return header.status;
  }

  // Asks for the connection's request ring; null when none came.
  std::unique_ptr<hp::ClientRing> open_ring() {
    // Asks for the ring of kRingVersion. The reply carries the ring's descriptor, which is mapped
    // and then closed here since the mapping no longer needs it.
    const hp::OpenRing request{{hp::MessageType::OpenRing, 0, 0}, hp::kRingVersion, 0};
    if (!hp::send_message(client_, hp::bytes_of(request))) return nullptr;
    hp::Reply reply{};
    hp::ReceivedMessage received;
    if (!hp::receive_message(client_, std::as_writable_bytes(std::span(&reply, 1)), received)) return nullptr;
    if (received.descriptor < 0) return nullptr;
    std::unique_ptr<hp::ClientRing> ring = hp::ClientRing::map(received.descriptor);
    ::close(received.descriptor);
    return ring;
  }

  // One echo request through the ring: its completion status.
  nt::Status echo_by_ring(hp::ClientRing& ring, std::uint64_t file, std::uint64_t id) {
    const std::uint32_t input = 0xC0FFEE;
    std::uint32_t output = 0;
    // The doorbell message goes out only when post returns true; otherwise the host is expected to
    // pick the entry up without one.
    if (ring.post({id, file, 0, sample::kEcho}, hp::bytes_of(input), sizeof output)) {
      const hp::Header doorbell{hp::MessageType::RingDoorbell, 0, 0};
      if (!hp::send_message(client_, hp::bytes_of(doorbell))) return nt::kUnsuccessful;
    }
    // Waits up to 60 s for the answer, then copies the echoed 4 bytes out of the ring.
    if (!ring.wait_answer(std::chrono::seconds(60))) return nt::kUnsuccessful;
    const hp::ClientRing::Answer answer = ring.take_answer(std::as_writable_bytes(std::span(&output, 1)));
    if (answer.type != hp::MessageType::Completed || output != input) return nt::kUnsuccessful;
    return answer.status;
  }

  IoManager io_;
  int client_ = -1;
  std::shared_ptr<khost::ClientProcess> process_;
  std::shared_ptr<khost::OutboxFlusher> flusher_ = std::make_shared<khost::OutboxFlusher>();
  std::shared_ptr<khost::ClientConnection> connection_;
  std::thread server_;
};

TEST_F(HostRequestPath, AfterTheFirstRequestNothingIsAllocatedAndOneLockIsTaken) {
  // The first echo warms up the path; the baseline is taken only afterwards, matching "once a
  // thread has made its first".
  const std::uint64_t file = open();
  ASSERT_EQ(echo(file, 1), nt::kSuccess);
  constexpr std::size_t kRequests = 64;
  const std::size_t allocations = g_allocations.load();
  const std::size_t locks = g_locks.load();
  for (std::uint64_t id = 2; id < 2 + kRequests; ++id) ASSERT_EQ(echo(file, id), nt::kSuccess);
  EXPECT_EQ(g_allocations.load() - allocations, 0u);
  // The last reply may be read before its request has quite finished.
  EXPECT_LE(g_locks.load() - locks, kRequests + 1);
}

TEST_F(HostRequestPath, ThroughTheRingNothingIsAllocatedAndOneLockIsTakenEither) {
  // The same count as the socket test, but the 64 requests after the warm-up go through the ring
  // and its doorbell.
  const std::uint64_t file = open();
  const std::unique_ptr<hp::ClientRing> ring = open_ring();
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(echo_by_ring(*ring, file, 1), nt::kSuccess);
  constexpr std::size_t kRequests = 64;
  const std::size_t allocations = g_allocations.load();
  const std::size_t locks = g_locks.load();
  for (std::uint64_t id = 2; id < 2 + kRequests; ++id) ASSERT_EQ(echo_by_ring(*ring, file, id), nt::kSuccess);
  EXPECT_EQ(g_allocations.load() - allocations, 0u);
  EXPECT_LE(g_locks.load() - locks, kRequests + 1);
}

}  // namespace
}  // namespace zyn::kf::testing
