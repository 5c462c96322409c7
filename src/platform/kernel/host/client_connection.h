#pragma once
// One connection of a client thread: reads the thread's calls, runs them
// through the I/O manager and sends the replies. Completions of requests the
// driver pended are sent from the completing thread; the connection lives on
// while such a request is outstanding.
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
    std::shared_ptr<ClientConnection> keep_alive;
    RequestSlot* next_free = nullptr;
  };

  void dispatch(std::span<const std::byte> message, int descriptor);
  void create(std::span<const std::byte> message);
  void control(std::span<const std::byte> message);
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

  std::uint64_t map_sequence_ = 0;
  // Mappings the client answered too late: removed again when the answer comes.
  std::map<std::uint64_t, std::uint64_t> late_mappings_;
};

}  // namespace zyn::khost
