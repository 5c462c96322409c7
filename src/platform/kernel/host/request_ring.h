#pragma once
// A thread connection's request ring: one page of shared memory (a sealed
// memfd the kernel host makes and hands to the client thread) that carries the
// thread's buffered requests and their immediate answers without a socket
// message each way. The socket stays for everything else: creates, closes,
// events, mappings, requests whose buffers do not fit, and the completions of
// requests the driver pended.
//
// A thread has one call in flight at a time, so the ring has one slot, and a
// sequence number each way says whose turn it is:
//   client: writes the request and its input, then request.sequence = n
//   host:   sees n, copies what it needs, runs the request, writes the answer
//           and its output, then answer.sequence = n
// Each side spins for a while before it blocks. A host that blocks says so
// (host_waiting) and then waits on the socket: a client that finds it waiting
// sends a RingDoorbell message. A client that blocks says so (client_waiting)
// and waits on answer.sequence as a futex, which the host wakes.
//
// The client is not trusted: the host reads every field it uses exactly once
// into a private copy, checks it there, copies the input out before the driver
// sees it, and never reads back what it wrote itself. A client that breaks the
// sequence loses its connection; one that lies about a length gets
// kInvalidParameter.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/kernel/host/protocol.h"

namespace zyn::host_protocol {

inline constexpr std::uint32_t kRingMagic = 0x676E6952;  // "Ring"
inline constexpr std::uint32_t kRingVersion = 2;
inline constexpr std::size_t kRingBytes = 4096;

// The page as both sides see it. Each line is written by one side only.
struct RingLayout {
  struct alignas(64) Identity {  // written by the host before it hands the ring out
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t size;           // kRingBytes
    std::uint32_t data_capacity;  // bytes of data: the input, then the output
  } identity;
  struct alignas(64) Request {  // written by the client
    std::uint32_t sequence;
    std::uint32_t client_waiting;  // 1: blocked on answer.sequence, wake it
    std::uint64_t id;
    std::uint64_t file;
    std::uint64_t event;  // an event of the process to signal when a pended request completes, or 0
    std::uint32_t code;
    std::uint32_t input_length;
    std::uint32_t output_length;
  } request;
  struct alignas(64) Answer {  // written by the host
    std::uint32_t sequence;      // the request answered; the futex the client waits on
    std::uint32_t host_waiting;  // 1: blocked on the socket, ring the doorbell
    std::uint32_t type;          // MessageType::Completed or MessageType::Pending
    std::uint32_t status;
    std::uint64_t information;
    std::uint32_t output_length;  // output bytes in data
    // Map and Unmap messages the host had sent on the socket when it answered
    // (counted from the connection's start, wrapping): the mappings a call
    // made travel there, and the client reads its socket up to this count
    // before it uses the answer.
    std::uint32_t mapping_messages;
  } answer;
  std::byte data[kRingBytes - 3 * 64];
};
static_assert(sizeof(RingLayout) == kRingBytes);
static_assert(offsetof(RingLayout, request) == 64 && offsetof(RingLayout, answer) == 128 &&
              offsetof(RingLayout, data) == 192);
static_assert(offsetof(RingLayout::Request, id) == 8 && offsetof(RingLayout::Request, output_length) == 40);
static_assert(offsetof(RingLayout::Answer, information) == 16 && offsetof(RingLayout::Answer, output_length) == 24 &&
              offsetof(RingLayout::Answer, mapping_messages) == 28);
inline constexpr std::size_t kRingDataCapacity = sizeof(RingLayout::data);

// Client -> host on the thread connection: asks for a ring of this version.
// Answered by a Reply (status; the memfd beside it on success). A host that
// knows no rings, or not this version, answers kInvalidParameter.
struct OpenRing {
  Header header;
  std::uint32_t version;
  std::uint32_t reserved;
};
static_assert(sizeof(OpenRing) == 24);

// A request as the host took it from the ring.
struct RingRequest {
  std::uint32_t sequence = 0;
  std::uint64_t id = 0;
  std::uint64_t file = 0;
  std::uint64_t event = 0;
  std::uint32_t code = 0;
  std::uint32_t input_length = 0;
  std::uint32_t output_length = 0;
  // Both lengths within the data capacity; otherwise the request is answered
  // with kInvalidParameter and runs nowhere.
  bool lengths_fit = false;
};

enum class RingRead {
  Nothing,  // no new request
  Request,  // the next request, copied
  Broken,   // the sequence went anywhere but one on: the client broke the protocol
};

// Reads the request after last_sequence from a ring the client may be
// writing at the same time.
RingRead read_request(const RingLayout& ring, std::uint32_t last_sequence, RingRequest& request);

// The host's side of a ring: made with the connection, mapped until it goes.
class HostRing {
 public:
  // A new ring, its memfd in `memfd` (the caller sends and closes it); null
  // when the memory cannot be had.
  static std::unique_ptr<HostRing> create(int& memfd);
  ~HostRing();
  HostRing(const HostRing&) = delete;
  HostRing& operator=(const HostRing&) = delete;

  RingRead next(RingRequest& request);
  // The request's input, copied out of the ring into `into` (at least
  // request.input_length bytes; the request's lengths fit).
  std::span<const std::byte> copy_input(const RingRequest& request, std::span<std::byte> into) const;
  // Answers the request taken last: output beyond its output length is not
  // copied. mapping_messages: the Map and Unmap messages sent on the socket so
  // far. Wakes the client when it waits.
  void answer(MessageType type, std::uint32_t status, std::uint64_t information, std::span<const std::byte> output,
              std::uint32_t mapping_messages);
  // Before the host blocks on the socket (true) and after it woke (false).
  void set_waiting(bool waiting);

 private:
  explicit HostRing(RingLayout* ring) : ring_(ring) {}

  RingLayout* const ring_;
  std::uint32_t sequence_ = 0;  // of the request taken last
  std::uint32_t output_length_ = 0;
};

// The client thread's side of a ring.
class ClientRing {
 public:
  struct Call {
    std::uint64_t id;
    std::uint64_t file;
    std::uint64_t event;
    std::uint32_t code;
  };
  struct Answer {
    MessageType type;
    std::uint32_t status;
    std::uint64_t information;       // the output bytes copied
    std::uint32_t mapping_messages;  // read the socket up to this many Map and Unmap messages first
  };

  // Maps the ring the host sent; null when it is not a ring of this version.
  static std::unique_ptr<ClientRing> map(int memfd);
  ~ClientRing();
  ClientRing(const ClientRing&) = delete;
  ClientRing& operator=(const ClientRing&) = delete;

  bool fits(std::size_t input_length, std::size_t output_length) const {
    return input_length <= kRingDataCapacity && output_length <= kRingDataCapacity;
  }
  // Puts a call in the ring (its buffers fit); true when the host waits on
  // its socket and needs the doorbell.
  bool post(const Call& call, std::span<const std::byte> input, std::size_t output_length);
  // Whether the answer to the call posted last is there (no wait).
  bool answered() const;
  // Blocks until it is there or timeout passes; false on timeout.
  bool wait_answer(std::chrono::milliseconds timeout);
  // The answer, its output copied into output (information bytes).
  Answer take_answer(std::span<std::byte> output) const;

 private:
  explicit ClientRing(RingLayout* ring) : ring_(ring) {}

  RingLayout* const ring_;
  std::uint32_t sequence_ = 0;  // of the call posted last
  std::uint32_t output_length_ = 0;
};

}  // namespace zyn::host_protocol
