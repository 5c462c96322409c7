#pragma once
// One connection of a client thread: reads the thread's calls, runs them
// through the I/O manager and sends the replies. Completions of requests the
// driver pended are sent from the completing thread; the connection lives on
// while such a request is outstanding.
//
// A thread that asks for one gets a request ring beside its socket
// (request_ring.h): the connection then serves the ring and the socket by
// turns, spinning on the ring for a while (spin_policy.h) before it blocks on
// the socket, where the client's doorbell wakes it.
//
// No allocation on the request path: the message buffer is made with the
// connection, request slots are reused, and the completion handler holds one
// pointer (stored inside the handler object).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/kernel/host/client_process.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/request_ring.h"
#include "platform/kernel/host/spin_policy.h"
#include "platform/kernel/io_manager.h"

namespace zyn::khost {

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
 public:
  ClientConnection(int fd, std::shared_ptr<ClientProcess> process, kf::IoManager& io,
                   std::chrono::milliseconds mapping_timeout);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Serves the thread's calls until it disconnects or shut_down() is called.
  void serve();
  // Ends serve() (from any thread).
  void shut_down();

  ClientProcess& process() const { return *process_; }

  // The connection whose call the calling thread is running, or null.
  static ClientConnection* serving();
  // Has the client map length bytes of memfd at offset; waits for its answer
  // at most the mapping timeout. A read-only mapping is offered through a
  // descriptor opened for reading only, so the client cannot map it writable.
  nt::Status map(int memfd, std::uint64_t offset, std::size_t length, kf::UserAccess access,
                 kf::UserAddress& address);
  void unmap(kf::UserAddress address, std::size_t length);

 private:
  enum class SlotState { Free, Dispatching, CompletedInline, Pended };
  struct RequestSlot {
    ClientConnection* connection = nullptr;
    std::uint64_t id = 0;
    std::uint64_t event = 0;
    SlotState state = SlotState::Free;
    bool by_ring = false;  // asked through the ring: answered there unless pended
    std::shared_ptr<ClientConnection> keep_alive;
    RequestSlot* next_free = nullptr;
  };

  void dispatch(std::span<const std::byte> message, int descriptor);
  void create(std::span<const std::byte> message);
  void control(std::span<const std::byte> message);
  void run_control(const host_protocol::Control& request, std::span<const std::byte> input, bool by_ring);
  void open_ring(std::span<const std::byte> message);
  // Serves the next request of the ring, spinning for it a while; false when
  // none came (the ring then says that the host waits on the socket).
  bool serve_ring();
  void ring_control(const host_protocol::RingRequest& request);
  void close(std::span<const std::byte> message);
  void create_event();
  void close_event(std::span<const std::byte> message);
  void map_reply_out_of_time(const host_protocol::MapReply& reply);

  void reply(nt::Status status, std::uint64_t value = 0, int descriptor = -1);
  void complete(RequestSlot& slot, const kf::IoCompletion& completion);
  RequestSlot& take_slot();
  void release_slot(RequestSlot& slot);

  const int fd_;
  const std::shared_ptr<ClientProcess> process_;
  kf::IoManager& io_;
  const std::chrono::milliseconds mapping_timeout_;
  std::vector<std::byte> buffer_;
  std::atomic<bool> shut_down_{false};

  std::mutex send_mutex_;  // one message at a time; guards the slots
  std::vector<std::unique_ptr<RequestSlot>> slots_;
  RequestSlot* free_slots_ = nullptr;

  std::unique_ptr<host_protocol::HostRing> ring_;
  host_protocol::AdaptiveSpin ring_spin_;
  std::chrono::steady_clock::time_point ring_answered_at_;

  std::uint64_t map_sequence_ = 0;
  // Mappings the client answered too late: removed again when the answer comes.
  std::map<std::uint64_t, std::uint64_t> late_mappings_;
};

}  // namespace zyn::khost
