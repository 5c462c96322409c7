#pragma once
// What the kernel host sends on one client connection, sent without ever
// waiting for the client.
//
// Every message goes out at once when the client's socket has room, behind
// whatever waits already, so the order of a connection's messages is the order
// of send() calls. What the socket cannot take now is copied (its descriptors
// duplicated) into the connection's queue and sent when the socket has room
// again: by flush(), which the OutboxFlusher calls when the socket becomes
// writable. A client that lets its queue grow past kMaxQueuedBytes or
// kMaxQueuedDescriptors is cut off: its socket is shut down, the queue is
// dropped and nothing more is sent to it.
//
// The outbox's lock is held only across non-blocking system calls, so no
// thread ever waits on a client here; while nothing waits, a send takes no
// lock at all (a thread's own messages keep their order either way: one it
// queued makes its next send queue behind it).
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "platform/kernel/host/seqpacket.h"

namespace zyn::khost {

class Outbox {
 public:
  // More than any client that reads its answers ever leaves waiting beyond
  // what its socket holds: the answers to the requests a thread sends together
  // before it reads (a few, each with at most 64 KiB of output). Each waiting
  // message counts kMessageOverhead bytes besides its own, so that a flood of
  // small answers is held to the same memory.
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{256} << 10;
  static constexpr std::size_t kMessageOverhead = 128;
  static constexpr std::size_t kMaxQueuedDescriptors = 64;

  enum class Sent {
    Now,     // everything went out
    Queued,  // some messages wait for room in the socket (flush() when it is writable)
    CutOff,  // the client is cut off, or gone: nothing went out, nothing will
    Overflowed,  // CutOff, the first time: this send found the queue full
  };

  // The socket stays the caller's.
  explicit Outbox(int socket) : socket_(socket) {}
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Sends the messages in order behind anything queued (their descriptors stay
  // the caller's).
  Sent send(std::span<const host_protocol::OutgoingMessage> messages);
  // Sends what waits, as far as the socket takes it.
  Sent flush();
  // Whether messages wait for room in the socket.
  bool waiting() const;
  // Cuts the client off (see above).
  void cut_off();

 private:
  struct Waiting {
    std::vector<std::byte> bytes;
    std::vector<int> descriptors;  // the outbox's own copies
  };

  Sent send_locked(std::span<const host_protocol::OutgoingMessage> messages);
  Sent send_queued();
  bool queue(const host_protocol::OutgoingMessage& message);
  void cut();

  const int socket_;
  mutable std::mutex mutex_;
  std::deque<Waiting> waiting_;
  std::size_t waiting_bytes_ = 0;
  std::size_t waiting_descriptors_ = 0;
  // Written under the lock, read without it by a send that finds nothing waiting.
  std::atomic<std::size_t> waiting_count_{0};
  std::atomic<bool> cut_off_{false};
};

}  // namespace zyn::khost
