// Drives the kernel host's side of one client thread's connection with hostile
// input: a ClientConnection served on a thread of its own, over a socket pair,
// in front of the driver Zyn48ios on a simulated board. Each fuzz input is a
// sequence of steps, each one of
//   - a message of the protocol (Create, Control, Close, CreateEvent,
//     CloseEvent, OpenRing, RingDoorbell) with fuzzed fixed fields, or one of
//     any type (Hello and the host's own types included) with any bytes; every
//     message may come cut short, with bytes past its end or longer than the
//     host reads, and with a descriptor beside it (a memfd or a pipe end);
//   - a request in the ring (opened first when the connection has none): its
//     sequence number in turn, repeated or anywhere, lengths within the ring
//     or lying, the doorbell rung or not;
//   - a read of whatever the host has sent, without waiting;
//   - the board's time moving on, with an interrupt and new DI levels.
// The client waits for the answer of a message the host answers (unless the
// step says not to), as the library does; handles and the ring that answers
// hand out are used by later steps. Each input ends as a client process does:
// the connection is shut down, its serving thread joined and the process
// ended, which closes its files. The host must then let go of everything the
// input made (its files, its requests, the connection itself); otherwise, and
// when the host leaves a message unanswered for half a minute, the process
// ends. The sanitizers end it on any memory or undefined-behaviour fault.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "board_rig.h"
#include "fuzz_input.h"
#include "platform/kernel/access.h"
#include "platform/kernel/host/client_connection.h"
#include "platform/kernel/host/client_process.h"
#include "platform/kernel/host/mapping_area.h"
#include "platform/kernel/host/outbox_flusher.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/request_ring.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/object_impl.h"

namespace {

using namespace zyn;
namespace hp = host_protocol;
using fuzz::Reader;

constexpr unsigned kMaxSteps = 48;
// How long the host may take to answer a message before the run ends.
constexpr std::chrono::seconds kAnswerTimeout{30};
// Mappings are placed in an area the fuzzer never maps.
constexpr std::uint64_t kMappingArea = 0x7e0000000000;
constexpr std::uint64_t kMappingAreaLength = 1 << 24;

constexpr std::array kTypes{hp::MessageType::Hello,       hp::MessageType::Create,     hp::MessageType::Control,
                            hp::MessageType::Close,       hp::MessageType::CreateEvent, hp::MessageType::CloseEvent,
                            hp::MessageType::OpenRing,    hp::MessageType::RingDoorbell, hp::MessageType::Reply,
                            hp::MessageType::Completed,   hp::MessageType::Pending,    hp::MessageType::Map,
                            hp::MessageType::Unmap};

constexpr std::array<kf::AccessMask, 4> kAccesses{kf::kGenericRead | kf::kGenericWrite, kf::kGenericRead,
                                                  kf::kFileReadData | kf::kFileWriteData, 0};

template <class T>
std::vector<std::byte> message_of(const T& value) {
  const std::span<const std::byte> bytes = hp::bytes_of(value);
  return {bytes.begin(), bytes.end()};
}

template <class T>
T load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_seq_cst);
}

template <class T>
void store(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_seq_cst);
}

// A descriptor to send beside a message: a memfd or an end of a pipe.
int any_descriptor(std::uint8_t pick) {
  if ((pick & 1) == 0) return ::memfd_create("zyn-fuzz", MFD_CLOEXEC);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
  ::close(pipe[(pick >> 1) & 1]);
  return pipe[1 - ((pick >> 1) & 1)];
}

// The driver on its board, and what every connection shares: brought up once.
struct HostRig {
  fuzz::BoardRig board;
  kf::IoManager& io = board.bench().kernel().io();
  std::shared_ptr<khost::OutboxFlusher> flusher = std::make_shared<khost::OutboxFlusher>();
  std::u16string link = board.device().impl().interfaces.at(0).link;
};

// One client thread's connection, from its first message to the end of its process.
class Session {
 public:
  explicit Session(HostRig& rig) : rig_(rig) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    client_ = pair[0];
    process_ = std::make_shared<khost::ClientProcess>(1, ::getpid(), ::getuid(),
                                                      khost::MappingArea(kMappingArea, kMappingAreaLength));
    auto connection = std::make_shared<khost::ClientConnection>(pair[1], process_, rig_.io, rig_.flusher);
    connection_ = connection;
    // As the I/O server does: the connection goes when it has served and the
    // last request it carries is done.
    server_ = std::thread([connection = std::move(connection)]() mutable {
      connection->serve();
      connection.reset();
    });
  }

  ~Session() {
    if (const auto connection = connection_.lock()) connection->shut_down();
    server_.join();
    process_->end(rig_.io);
    if (!rig_.board.bench().settle()) fail("the driver's threads did not end");
    if (!connection_.expired()) fail("a connection outlived its process and its requests");
    if (!process_->gone()) fail("a file of an ended process is still held");
    if (ring_ != nullptr) ::munmap(ring_, hp::kRingBytes);
    ::close(client_);
    rig_.board.reset_board();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void run(Reader& in) {
    for (unsigned steps = 0; steps < kMaxSteps && !in.empty() && !ended_; ++steps) {
      switch (in.u8() % 11) {
        case 0: create(in); break;
        case 1: control(in); break;
        case 2: close_handle(in, hp::MessageType::Close); break;
        case 3: send(in, message_of(hp::CreateEvent{header(in, hp::MessageType::CreateEvent)})); break;
        case 4: close_handle(in, hp::MessageType::CloseEvent); break;
        case 5: open_ring(in); break;
        case 6: send(in, message_of(header(in, hp::MessageType::RingDoorbell))); break;
        case 7: any_message(in); break;
        case 8: ring_request(in); break;
        case 9: read_all(); break;
        case 10: move_board(in); break;
      }
    }
  }

 private:
  enum class Read { Nothing, Message, End };

  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "host messages fuzzer: %s\n", what);
    std::abort();
  }

  static hp::Header header(Reader& in, hp::MessageType type) { return {type, 0, in.u8()}; }

  // A handle the host gave, none, or any value.
  std::uint64_t handle(Reader& in) {
    const std::uint8_t pick = in.u8();
    if (!handles_.empty() && pick < 200) return handles_[pick % handles_.size()];
    if (pick < 230) return 0;
    return in.u64();
  }

  void create(Reader& in) {
    const std::uint8_t access = in.u8();
    const hp::Create fixed{header(in, hp::MessageType::Create),
                           access < 250 ? kAccesses[access % kAccesses.size()] : in.u32(), in.u8() & 7u};
    std::vector<std::byte> message = message_of(fixed);
    const std::uint8_t pick = in.u8();
    if (pick < 230) {
      // The board's name, now and then with something after it.
      const std::span<const std::byte> name = std::as_bytes(std::span(rig_.link));
      message.insert(message.end(), name.begin(), name.end());
      if (pick >= 200) {
        const std::vector<std::byte> more = in.bytes(in.u8());
        message.insert(message.end(), more.begin(), more.end());
      }
    } else {
      const std::vector<std::byte> path = in.bytes(in.u8());
      message.insert(message.end(), path.begin(), path.end());
    }
    send(in, std::move(message));
  }

  void control(Reader& in) {
    const hp::Header head = header(in, hp::MessageType::Control);
    const std::uint64_t file = handle(in);
    const std::uint32_t code = fuzz::request_code(in);
    std::vector<std::byte> input = in.bytes(in.u16() % fuzz::kMaxBuffer);
    const std::uint8_t lie = in.u8();
    const std::uint32_t output_length = lie < 240 ? in.u16() % fuzz::kMaxBuffer : in.u32();
    const std::uint64_t event = handle(in);
    fuzz::name_the_unguessable(code, input, event);
    std::vector<std::byte> message = message_of(hp::Control{head, file, code, output_length, event});
    message.insert(message.end(), input.begin(), input.end());
    send(in, std::move(message));
  }

  void close_handle(Reader& in, hp::MessageType type) {
    const hp::Header head = header(in, type);
    send(in, message_of(hp::CloseHandle{head, handle(in)}));
  }

  void open_ring(Reader& in) {
    const hp::Header head = header(in, hp::MessageType::OpenRing);
    send(in, message_of(hp::OpenRing{head, in.u8() < 230 ? hp::kRingVersion : in.u32(), 0}));
  }

  void any_message(Reader& in) {
    const std::uint8_t pick = in.u8();
    const auto type = pick < 230 ? kTypes[pick % kTypes.size()] : static_cast<hp::MessageType>(in.u32());
    std::vector<std::byte> message = message_of(header(in, type));
    const std::vector<std::byte> rest = in.bytes(in.u8() % 64);
    message.insert(message.end(), rest.begin(), rest.end());
    send(in, std::move(message));
  }

  // Sends the message, cut short or lengthened as the input says, with a
  // descriptor beside it or not, and waits for its answer unless told not to.
  void send(Reader& in, std::vector<std::byte> message) {
    const std::uint8_t shape = in.u8();
    switch (shape & 3) {
      case 2: message.resize(in.u16() % message.size()); break;
      case 3: message.resize(message.size() + ((shape & 4) != 0 ? hp::kMaxMessage + 1 : in.u8())); break;
      default: break;
    }
    const int descriptor = (shape & 8) != 0 ? any_descriptor(shape >> 4) : -1;
    const bool sent = hp::send_message(client_, message, {}, descriptor);
    if (descriptor >= 0) ::close(descriptor);
    if (!sent) {
      ended_ = true;
      return;
    }
    hp::Header head{};
    std::memcpy(&head, message.data(), std::min(message.size(), sizeof head));
    // A message the host cannot read whole, or an empty one, ends the
    // connection: the input's steps end with it (the connection's socket
    // closes only once its pended requests are done).
    if (message.size() < sizeof(hp::Header) || message.size() > hp::kMaxMessage) {
      ended_ = true;
      return;
    }
    if (head.type == hp::MessageType::RingDoorbell || (shape & 0x80) != 0) return;
    await_answer();
  }

  // Reads the host's messages until an answer to a call or the end of the
  // connection, moving the board's time on while none comes.
  void await_answer() {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (!ended_) {
      const hp::MessageType type = read(1);
      if (type == hp::MessageType::Reply || type == hp::MessageType::Completed || type == hp::MessageType::Pending)
        return;
      if (type == hp::MessageType{}) tick();
      if (std::chrono::steady_clock::now() > deadline) fail("the host left a message unanswered");
    }
  }

  void read_all() {
    while (!ended_ && read(0) != hp::MessageType{}) {
    }
  }

  // Reads one message of the host, waiting up to timeout_ms for it: its type,
  // or MessageType{} when none came. Takes the handles and the ring answers
  // hand out; closes every other descriptor.
  hp::MessageType read(int timeout_ms) {
    pollfd readable{client_, POLLIN, 0};
    if (::poll(&readable, 1, timeout_ms) <= 0) return {};
    hp::ReceivedMessage received;
    std::array<int, hp::kMaxDescriptors> descriptors{};
    std::size_t count = 0;
    if (!hp::receive_message(client_, incoming_, received, descriptors, count, false)) {
      if (errno == EAGAIN) return {};
      ended_ = true;
      return {};
    }
    if (received.length == 0) {
      ended_ = true;
      return {};
    }
    hp::Reply reply{};
    std::memcpy(&reply, incoming_.data(), std::min(received.length, sizeof reply));
    if (reply.header.type == hp::MessageType::Reply && reply.header.status == nt::kSuccess) {
      if (reply.value != 0 && handles_.size() < 8) handles_.push_back(reply.value);
      if (reply.value == 0 && count == 1 && ring_ == nullptr) map_ring(descriptors[0]);
    }
    for (std::size_t i = 0; i < count; ++i) ::close(descriptors[i]);
    return reply.header.type;
  }

  void map_ring(int memfd) {
    void* mapping = ::mmap(nullptr, hp::kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
    if (mapping == MAP_FAILED) return;
    ring_ = static_cast<hp::RingLayout*>(mapping);
    if (ring_->identity.magic != hp::kRingMagic) fail("the host's ring is not a ring");
  }

  // Writes a request into the ring and rings the doorbell (or not), and waits
  // for the answer when the host is bound to give one.
  void ring_request(Reader& in) {
    if (ring_ == nullptr) {
      open_ring(in);
      if (ring_ == nullptr) return;
    }
    const std::uint8_t pick = in.u8();
    const std::uint32_t sequence = pick < 220 ? sequence_ + 1 : pick < 240 ? sequence_ : in.u32();
    hp::RingLayout::Request& request = ring_->request;
    store(request.client_waiting, in.u8() & 1u);
    store(request.id, std::uint64_t{in.u8()});
    store(request.file, handle(in));
    store(request.event, handle(in));
    const std::uint32_t code = fuzz::request_code(in);
    store(request.code, code);
    const std::uint8_t lengths = in.u8();
    const std::uint32_t input_length = lengths < 230 ? in.u16() % (hp::kRingDataCapacity + 1) : in.u32();
    const std::uint32_t output_length = lengths < 230 ? in.u16() % (hp::kRingDataCapacity + 1) : in.u32();
    store(request.input_length, input_length);
    store(request.output_length, output_length);
    std::vector<std::byte> input = in.bytes(std::min<std::size_t>(input_length, hp::kRingDataCapacity));
    fuzz::name_the_unguessable(code, input, load(request.event));
    if (!input.empty()) std::memcpy(ring_->data, input.data(), input.size());
    store(request.sequence, sequence);
    // A host that waits on its socket sees the request only when the doorbell rings.
    const bool doorbell = (in.u8() & 3) != 0;
    const bool seen = doorbell || load(ring_->answer.host_waiting) == 0;
    if (doorbell) {
      const hp::Header ring{hp::MessageType::RingDoorbell, 0, 0};
      if (!hp::send_message(client_, hp::bytes_of(ring))) ended_ = true;
    }
    if (sequence == sequence_) return;
    if (sequence != sequence_ + 1 || unseen_) {
      // Out of turn (or behind one the host has not seen yet): the connection
      // ends, and the input's steps with it.
      ended_ = seen;
      sequence_ = sequence;
      unseen_ = true;
      return;
    }
    sequence_ = sequence;
    if (!seen) {
      unseen_ = true;
      return;
    }
    await_ring();
  }

  void await_ring() {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (!ended_ && load(ring_->answer.sequence) != sequence_) {
      if (read(0) == hp::MessageType{}) tick();
      if (std::chrono::steady_clock::now() > deadline) fail("the host left a ring request unanswered");
    }
  }

  void tick() {
    rig_.board.clock().advance(std::chrono::milliseconds(1));
    rig_.board.bench().run_work_items();
    std::this_thread::yield();
  }

  void move_board(Reader& in) {
    rig_.board.clock().advance(std::chrono::milliseconds(in.u8() % 16));
    rig_.board.bench().run_work_items();
    rig_.board.interrupt(in.u8() < 128 ? 0 : in.u32());
    if ((in.u8() & 1) != 0) {
      const unsigned port = in.u8() % 2;
      rig_.board.board().set_di(port, in.u8());
    }
  }

  HostRig& rig_;
  int client_ = -1;
  std::shared_ptr<khost::ClientProcess> process_;
  std::weak_ptr<khost::ClientConnection> connection_;
  std::thread server_;
  std::vector<std::byte> incoming_ = std::vector<std::byte>(hp::kMaxMessage + 64);
  std::vector<std::uint64_t> handles_;
  hp::RingLayout* ring_ = nullptr;
  std::uint32_t sequence_ = 0;  // of the ring request posted last
  bool unseen_ = false;         // a ring request the host may not have seen: no answer is certain
  bool ended_ = false;          // the host closed the connection
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One rig for the whole run, brought up once and never torn down: the
  // process ends with the run.
  static HostRig& rig = *new HostRig;
  Reader in(std::span(data, size));
  Session session(rig);
  session.run(in);
  return 0;
}
