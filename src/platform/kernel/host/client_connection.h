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
// Once a thread's requests have passed through the request slots, a request
// allocates nothing and takes no lock here: the message buffer and a few
// request slots (each with its request object) are made with the connection,
// more slots only while more requests are in flight, the files the thread uses
// are remembered, and only a request the driver leaves pending takes the send
// lock. A connection's memory stays small: the message buffer's pages become
// resident only as far as messages reach, and a request object's buffer grows
// to the requests it carries.
//
// The rules that keep a connection correct; every change here keeps them:
//  1. One thread serves the connection (serve()): it alone reads the socket
//     and the ring, runs the calls, writes the ring's answers and collects the
//     call's mapping changes.
//  2. Every thread sends on the socket only through the connection's outbox
//     (outbox.h), which never waits: no thread of the host waits on a client,
//     whatever it holds. The outbox keeps the order of sends; a client that
//     leaves too much unread is cut off.
//  3. The mappings a call makes and removes go out as one Unmap and one Map
//     message before the call's answer: in the same send when the answer goes
//     on the socket; when it goes in the ring, the ring's answer carries the
//     count of Map and Unmap messages sent so far, and the client reads its
//     socket up to that count before it uses the answer.
//  4. A request completed while its dispatch routine runs is answered where
//     it was asked (socket or ring) at once; by the serving thread behind the
//     call's mapping changes, by another thread under send_mutex_ (calls that
//     map complete on the serving thread). A request the driver pends: the serving thread marks its slot Pended and
//     sends Pending (on the socket, or in the ring) under send_mutex_; the
//     completing thread sends Completed under send_mutex_, and only for a
//     Pended slot. So on the socket Pending always goes before Completed. A
//     ring Pending and its socket Completed may reach the client in either
//     order; the client keeps a completion that came first (host_connection.h).
//  5. A slot and its request object are the serving thread's while Free or
//     Dispatching. A Pended slot is the completing thread's: it gives the slot
//     back through returned_ under send_mutex_, and the slot's keep_alive holds
//     the connection until then.
//  6. A place in the mapping area that an Unmap gave back is handed out again
//     only after the client sent its next message on this connection, and so
//     has removed the old mapping.
//  7. shut_down() (from any thread) ends serve() within one turn of its loop,
//     however busy the client keeps the ring.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/kernel/host/client_process.h"
#include "platform/kernel/host/outbox.h"
#include "platform/kernel/host/outbox_flusher.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/request_ring.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/host/spin_policy.h"
#include "platform/kernel/io_manager.h"
#include "platform/kernel/request.h"

namespace zyn::khost {

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
 public:
  // The flusher sends what the client's socket could not take at once.
  ClientConnection(int fd, std::shared_ptr<ClientProcess> process, kf::IoManager& io,
                   std::shared_ptr<OutboxFlusher> flusher);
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
  // Places a mapping of length bytes of memfd at offset in the client's
  // mapping area; the client makes it when the call's answer comes (the
  // mappings of a call travel together, just before it). A read-only mapping is
  // offered through a descriptor opened for reading only, so the client cannot
  // map it writable.
  nt::Status map(int memfd, std::uint64_t offset, std::size_t length, kf::UserAccess access,
                 kf::UserAddress& address);
  void unmap(kf::UserAddress address, std::size_t length);

 private:
  enum class SlotState { Free, Dispatching, CompletedInline, Pended };
  struct RequestSlot {
    ClientConnection* connection = nullptr;
    std::unique_ptr<kf::Request> request;
    std::uint64_t id = 0;
    std::uint64_t event = 0;
    std::atomic<SlotState> state{SlotState::Free};
    bool by_ring = false;  // asked through the ring: answered there unless pended
    std::shared_ptr<ClientConnection> keep_alive;
    RequestSlot* next_free = nullptr;
  };
  struct RememberedFile {
    std::uint64_t handle = 0;
    std::weak_ptr<kf::FileObject> file;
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
  // Sends messages through the outbox (rule 2).
  void send(std::span<const host_protocol::OutgoingMessage> messages);
  // Sends the mappings made and removed during the current call (before its
  // answer): one Unmap and one Map message at most.
  void send_mapping_changes();
  bool has_mapping_changes() const { return mappings_.count != 0 || unmappings_.count != 0; }
  // Sends the call's answer (when its head is not empty) behind its mapping
  // changes, all in one system call: the client, waiting for the answer, wakes
  // once for all of them.
  void send_behind_mapping_changes(const host_protocol::OutgoingMessage& answer);
  // Answers the ring's request (rule 3).
  void answer_ring(host_protocol::MessageType type, nt::Status status, std::uint64_t information,
                   std::span<const std::byte> output);
  // Places the client has certainly unmapped (it sent another message since)
  // go back to the area.
  void give_back_unmapped();

  void reply(nt::Status status, std::uint64_t value = 0, int descriptor = -1);
  void complete(RequestSlot& slot, const kf::IoCompletion& completion);
  // Answers a request completed while its dispatch routine runs, where it was
  // asked; on the serving thread (serving), behind the call's mapping changes.
  void answer_inline(RequestSlot& slot, const kf::IoCompletion& completion, bool serving);
  kf::FileHandle file_of(std::uint64_t handle);
  // Slots are taken and given back by the serving thread, oldest free first,
  // so that a completed request object rests a while before it is reused (a
  // driver's stray use of it is reported meanwhile). Slots of pended requests
  // come back through `returned_`.
  RequestSlot& take_slot();
  void give_back(RequestSlot& slot);
  void add_slot();

  const int fd_;
  const std::shared_ptr<ClientProcess> process_;
  kf::IoManager& io_;
  const std::shared_ptr<OutboxFlusher> flusher_;
  const std::shared_ptr<Outbox> outbox_;
  std::span<std::byte> buffer() { return {buffer_.get(), host_protocol::kMaxMessage}; }
  std::unique_ptr<std::byte[]> buffer_;
  std::atomic<bool> shut_down_{false};

  std::mutex send_mutex_;  // orders Pending before Completed (rule 4); guards `returned_`
  std::vector<std::unique_ptr<RequestSlot>> slots_;
  RequestSlot* free_first_ = nullptr;  // the serving thread's, oldest first
  RequestSlot* free_last_ = nullptr;
  RequestSlot* returned_ = nullptr;
  std::array<RememberedFile, 4> files_{};
  std::size_t next_remembered_ = 0;

  std::unique_ptr<host_protocol::HostRing> ring_;
  host_protocol::AdaptiveSpin ring_spin_;
  std::chrono::steady_clock::time_point ring_answered_at_;

  // Serving thread only.
  host_protocol::Map mappings_{};
  host_protocol::Unmap unmappings_{};
  std::array<int, host_protocol::kMaxMapEntries> mapping_descriptors_{};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> unmapped_;  // address, length
  // Map and Unmap messages sent, wrapping; read by a thread that answers a
  // ring request inline while the serving thread runs its dispatch routine.
  std::atomic<std::uint32_t> mapping_messages_{0};
};

}  // namespace zyn::khost
