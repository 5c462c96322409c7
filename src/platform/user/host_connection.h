#pragma once
// Internal: a thread's connection to the kernel host, and the process
// connection behind all of them (see platform/kernel/host/protocol.h).
//
// A connection belongs to one thread and is only used by it, so requests of
// different threads never wait for one another and every reply is read by the
// thread that asked. Its message buffer is made with the connection; nothing
// allocates per request afterwards.
//
// Each connection asks the host for a request ring (request_ring.h) when it is
// made. Requests whose buffers fit travel through the ring when there is one;
// the socket carries everything else. A host that offers no ring is served
// through the socket alone.
//
// How socket messages are taken between ring answers:
//  - Map and Unmap messages are applied as they are read, wherever they are
//    read. A ring answer names how many of them the host had sent by then;
//    before the answer is used, the socket is read (waiting) up to that count,
//    so a call's mappings are in place when its answer is.
//  - A Completed message is filed into this thread's pending request of its
//    id. While a ring call waits, the socket is read now and then (to see
//    that the host is still there); a completion of the call in flight that
//    arrives before the ring says it was pended is kept, and filed when the
//    request is entered as pending (add_pending).
//  - A mapping that cannot be made fails the call whose answer follows it
//    (Received::mappings_failed), never a later access.
//
// A connection belongs to one instance of the kernel host: instance() names
// it. Handles and events remember the instance that gave them and are never
// sent to another one. The instance's liveness page (host_liveness.h) comes
// with the process's greeting; every connection of the process shares it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/request_ring.h"
#include "platform/kernel/host/spin_policy.h"
#include "platform/user/device_file.h"
#include "platform/user/host_liveness.h"
#include "platform/win_error.h"

namespace zyn::user {

// The status a call gets when the host answered it but a mapping it made could
// not be made here (out of resources).
inline constexpr std::uint32_t kMappingFailedStatus = 0xC000009A;

class HostConnection {
 public:
  // The calling thread's connection, made on first use; nullptr when the kernel
  // host cannot be reached (or the thread is ending).
  static HostConnection* for_this_thread();
  // Sends a call on the calling thread's connection. A connection to a kernel
  // host that has gone away (nothing of the call reached anyone) is replaced
  // once. The connection that took the call, or nullptr.
  static HostConnection* send_call(const void* fixed, std::size_t fixed_length,
                                   std::span<const std::byte> payload = {});
  // Why the calling thread got no connection: kFileNotFound when no kernel host
  // listens, kNotEnoughQuota when it refused this process another connection,
  // kDeviceGone when it went away or did not answer in time.
  static win::ErrorCode unavailable();

  ~HostConnection();
  HostConnection(const HostConnection&) = delete;
  HostConnection& operator=(const HostConnection&) = delete;

  // A message received for the caller: its header, its bytes and a descriptor
  // that came with it (-1 when none; the caller owns it).
  struct Received {
    const host_protocol::Header* header = nullptr;
    std::span<const std::byte> bytes;
    int descriptor = -1;
    bool mappings_failed = false;  // a mapping the host sent before it could not be made
  };

  // The kernel host instance this connection reaches (the process token it
  // was given).
  std::uint64_t instance() const { return instance_; }
  // That instance's liveness page; null when it sent none.
  const std::shared_ptr<const HostLiveness>& liveness() const { return liveness_; }

  // Sends fixed fields followed by a payload; false when the host is gone.
  bool send(const void* fixed, std::size_t fixed_length, std::span<const std::byte> payload = {});
  // Receives the next reply or completion, making and removing the mappings the
  // host asks for on the way. False when the host is gone or broke the protocol.
  bool receive_reply(Received& reply);
  // The same without waiting: false with `would_block` set when nothing is there.
  bool receive_reply_now(Received& reply, bool& would_block);

  std::uint64_t next_request_id() { return ++last_request_id_; }

  // Whether a request with these buffer lengths can go through the ring.
  bool ring_fits(std::size_t input_length, std::size_t output_length) const {
    return ring_ != nullptr && ring_->fits(input_length, output_length);
  }
  enum class RingOutcome {
    Answered,      // answer filled in, its output copied into output
    NotDelivered,  // the host is gone and nothing reached it: the connection is to be replaced
    Lost,          // the host went away while the call was in the ring
  };
  // Sends a call through the ring (ring_fits) and waits for its answer: a
  // completion, or the note that the driver pended it (its completion then
  // comes through the socket).
  RingOutcome call_by_ring(const host_protocol::ClientRing::Call& call, std::span<const std::byte> input,
                           std::span<std::byte> output, host_protocol::ClientRing::Answer& answer);

  // Pending requests of this thread, completed as their completions arrive
  // (at once when its completion came early).
  void add_pending(Overlapped& overlapped);
  void remove_pending(Overlapped& overlapped);
  // Files a completion into the pending request it belongs to; false when it
  // belongs to none.
  bool file_completion(const Received& message);

 private:
  HostConnection(int fd, std::uint64_t instance, std::shared_ptr<const HostLiveness> liveness);
  static HostConnection* connect();

  // Receives the next message that is not about mappings (with mappings_too,
  // the next one of any kind), applying mappings on the way.
  bool receive(Received& message, bool wait, bool& would_block, bool mappings_too = false);
  void make_mappings(const host_protocol::Map& request, std::span<const int> descriptors);
  void remove_mappings(const host_protocol::Unmap& request);
  // Takes what the socket holds without waiting: mappings to make, completions
  // to file. False when the host is gone.
  bool take_socket_messages();
  // Reads the socket, waiting, until count Map and Unmap messages came in all.
  bool take_mapping_messages(std::uint32_t count);
  // Files a completion, or keeps it when it belongs to the ring call in flight.
  void file_or_keep(const Received& message);

  int fd_;
  const std::uint64_t instance_;
  const std::shared_ptr<const HostLiveness> liveness_;
  bool broken_ = false;  // the host went away: the next call connects anew
  bool mapping_failed_ = false;  // since the last answer taken
  std::uint32_t mapping_messages_ = 0;  // Map and Unmap messages read, wrapping
  std::uint64_t ring_call_ = 0;  // the id of the ring call in flight, or 0
  std::vector<std::byte> early_completion_;  // a completion of ring_call_ read before its Pending
  std::uint64_t last_request_id_ = 0;
  std::vector<std::byte> buffer_;
  Overlapped* pending_ = nullptr;
  std::unique_ptr<host_protocol::ClientRing> ring_;
  host_protocol::AdaptiveSpin ring_spin_;
};

// Completes an Overlapped record from a Completed message.
void complete_overlapped(Overlapped& overlapped, const HostConnection::Received& message);
// Completes an Overlapped record whose output is in place already.
void finish_overlapped(Overlapped& overlapped, std::uint32_t status, std::uint32_t information);

}  // namespace zyn::user
