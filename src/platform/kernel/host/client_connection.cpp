/*
 * Serves one client thread's connection. serve() alternates between the request ring and the
 * socket, and dispatch() hands each socket message to a handler chosen by its header type. Control
 * requests take a request slot whose atomic state decides who answers: the dispatching call sends
 * the answer at once, or the call sends Pending and the completing thread later sends Completed
 * under send_mutex_. Mappings that map() and unmap() collect during a call are flushed just before
 * that call's answer. The thread-local t_serving lets ClientProcess find the connection whose call
 * is running on the current thread.
 */
#include "platform/kernel/host/client_connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/kernel/host/log.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/kernel/kernel_event.h"
#include "platform/shared_memory.h"

namespace zyn::khost {

namespace hp = host_protocol;

namespace {

// Set by Serving for the duration of serve(). complete() reads it to tell a completion on the
// serving thread from one on any other thread.
thread_local ClientConnection* t_serving = nullptr;

// The longest device path a create may carry, in characters.
constexpr std::size_t kMaxPathCharacters = 1024;
// Request slots made with a connection; more are made when a thread has more
// requests in flight. Several, so that a completed request object rests for a
// few requests before it is reused.
constexpr std::size_t kInitialSlots = 4;

// Scope guard that installs a connection as t_serving and restores the previous value on exit, so
// nested use keeps the outer connection.
class Serving {
 public:
  explicit Serving(ClientConnection* connection) : previous_(std::exchange(t_serving, connection)) {}
  ~Serving() { t_serving = previous_; }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  ClientConnection* previous_;
};

// Copies the fixed head of a message with memcpy, so T needs no alignment in the byte buffer.
// Bytes past sizeof(T) are left for the caller to read.
template <class T>
bool read_fixed(std::span<const std::byte> message, T& value) {
  if (message.size() < sizeof value) return false;
  std::memcpy(&value, message.data(), sizeof value);
  return true;
}

// The descriptor the client receives for a mapping: a copy of the memfd for a
// writable one, a new read-only open of it for a read-only one; -1 when it
// cannot be made.
int descriptor_for(int memfd, kf::UserAccess access) {
  if (access == kf::UserAccess::ReadWrite) return ::fcntl(memfd, F_DUPFD_CLOEXEC, 0);
  return platform::reopen_read_only(memfd);
}

}  // namespace

ClientConnection::ClientConnection(int fd, std::shared_ptr<ClientProcess> process, kf::IoManager& io,
                                   std::shared_ptr<OutboxFlusher> flusher)
    : fd_(fd),
      process_(std::move(process)),
      io_(io),
      flusher_(std::move(flusher)),
      outbox_(std::make_shared<Outbox>(fd)),
      // Not filled: its pages become resident only as far as messages reach.
      buffer_(std::make_unique_for_overwrite<std::byte[]>(hp::kMaxMessage)) {
  // Slots exist before the first request, so early requests allocate none.
  for (std::size_t i = 0; i < kInitialSlots; ++i) add_slot();
}

// Mappings that were queued but never sent still own a descriptor and a place, so both are
// released here. The fd is dropped from the flusher before it is closed, so the flusher no longer
// holds a descriptor number that may be reused.
ClientConnection::~ClientConnection() {
  for (std::uint32_t i = 0; i < mappings_.count; ++i) {
    ::close(mapping_descriptors_[i]);
    process_->give_back_place(mappings_.entries[i].address, mappings_.entries[i].length);
  }
  give_back_unmapped();
  flusher_->forget(fd_);
  ::close(fd_);
}

ClientConnection* ClientConnection::serving() { return t_serving; }

// shutdown() makes a receive blocked on the socket return, so serve() sees the flag even while it
// waits.
void ClientConnection::shut_down() {
  shut_down_.store(true);
  ::shutdown(fd_, SHUT_RDWR);
}

// A ring request served by serve_ring() restarts the loop without reading the socket. A length of
// 0 means the peer closed or shut_down() ran. Any message received shows the client has handled
// every Unmap sent before it, so the places queued in unmapped_ may go back to the area.
void ClientConnection::serve() {
  Serving serving(this);
  while (!shut_down_.load()) {
    if (ring_ != nullptr && serve_ring()) continue;
    hp::ReceivedMessage received;
    if (!hp::receive_message(fd_, buffer(), received) || received.length == 0) break;
    if (received.truncated || received.length < sizeof(hp::Header)) {
      if (received.descriptor >= 0) ::close(received.descriptor);
      break;
    }
    if (ring_ != nullptr) ring_->set_waiting(false);
    if (!unmapped_.empty()) give_back_unmapped();
    dispatch(buffer().first(received.length), received.descriptor);
  }
}

void ClientConnection::dispatch(std::span<const std::byte> message, int descriptor) {
  // Clients send no descriptors.
  if (descriptor >= 0) ::close(descriptor);
  // serve() has already checked that the message is at least as long as Header.
  hp::Header header;
  std::memcpy(&header, message.data(), sizeof header);
  switch (header.type) {
    case hp::MessageType::Create:
      return create(message);
    case hp::MessageType::Control:
      return control(message);
    case hp::MessageType::Close:
      return close(message);
    case hp::MessageType::CreateEvent:
      return create_event();
    case hp::MessageType::CloseEvent:
      return close_event(message);
    case hp::MessageType::OpenRing:
      return open_ring(message);
    case hp::MessageType::RingDoorbell:
      // The ring is served before the socket is read again.
      return;
    // An unknown type still gets an answer, so a client waiting for one is not left blocked.
    default:
      return reply(nt::kInvalidParameter);
  }
}

void ClientConnection::reply(nt::Status status, std::uint64_t value, int descriptor) {
  const hp::Reply answer{{hp::MessageType::Reply, status, 0}, value};
  const std::span<const int> descriptors = descriptor >= 0 ? std::span(&descriptor, 1) : std::span<const int>();
  // Goes behind any mapping changes the call made, so a handle or descriptor answer never reaches
  // the client ahead of its mappings.
  send_behind_mapping_changes({hp::bytes_of(answer), {}, descriptors});
}

void ClientConnection::create(std::span<const std::byte> message) {
  hp::Create request;
  // Taking the minimum yields an empty path instead of an out-of-range subspan when the message is
  // shorter than Create.
  const std::span<const std::byte> path_bytes = message.subspan(std::min(message.size(), sizeof request));
  // The path is UTF-16 and has no terminator. For example, 20 bytes give 10 characters, while an
  // odd byte count, no bytes, or more than 2048 bytes are refused.
  if (!read_fixed(message, request) || path_bytes.size() % 2 != 0 || path_bytes.empty() ||
      path_bytes.size() / 2 > kMaxPathCharacters) {
    return reply(nt::kObjectNameNotFound);
  }
  // Checked before create_file, so a process at its quota does not reach the driver. add_file
  // checks again under the process lock, because another thread may add a file in between.
  if (!process_->may_open_file()) return reply(nt::kQuotaExceeded);
  std::u16string path(path_bytes.size() / 2, u'\0');
  std::memcpy(path.data(), path_bytes.data(), path_bytes.size());
  kf::FileHandle file;
  const nt::Status status = io_.create_file(*process_, path, request.desired_access, request.share_access, file);
  if (!nt::is_success(status)) return reply(status);
  std::uint64_t handle = 0;
  const nt::Status added = process_->add_file(file, handle);
  if (!nt::is_success(added)) {
    // The table refused the file, so it is closed here; nothing else holds it.
    io_.close_file(file);
    return reply(added);
  }
  reply(nt::kSuccess, handle);
}

void ClientConnection::control(std::span<const std::byte> message) {
  hp::Control request;
  if (!read_fixed(message, request)) return reply(nt::kInvalidParameter);
  run_control(request, message.subspan(sizeof request), false);
}

// The slot is marked Dispatching before the driver runs, so complete() can see that the dispatch
// routine has not returned yet. Slots are owned by unique_ptr, so the captured address stays valid
// as slots_ grows. A bad handle or an oversized output length completes through the same lambda
// and so takes the inline path.
void ClientConnection::run_control(const hp::Control& request, std::span<const std::byte> input, bool by_ring) {
  RequestSlot& slot = take_slot();
  slot.id = request.header.id;
  slot.event = request.event;
  slot.by_ring = by_ring;
  slot.state.store(SlotState::Dispatching);
  auto on_completion = [slot = &slot](const kf::IoCompletion& completion) {
    slot->connection->complete(*slot, completion);
  };
  const kf::FileHandle file = file_of(request.file);
  if (file == nullptr) {
    on_completion(kf::IoCompletion{nt::kInvalidHandle, 0, {}});
  } else if (request.output_length > hp::kMaxPayload) {
    on_completion(kf::IoCompletion{nt::kInvalidParameter, 0, {}});
  } else {
    io_.device_control(file, request.code, input, request.output_length, on_completion, *slot.request);
  }
  if (slot.state.load() == SlotState::CompletedInline) return give_back(slot);
  // Left pending, or being completed by another thread right now.
  send_mapping_changes();
  std::unique_lock lock(send_mutex_);
  // Checked again under the lock: another thread may have completed the request inline between the
  // first check and the lock.
  if (slot.state.load() == SlotState::CompletedInline) {
    lock.unlock();
    return give_back(slot);
  }
  // Setting Pended while holding the lock means a completing thread that is waiting on the lock
  // sees Pended, and its Completed follows this Pending.
  slot.state.store(SlotState::Pended);
  // The completing thread drops this reference in complete(), so the connection outlives the
  // pending request.
  slot.keep_alive = shared_from_this();
  if (by_ring) return answer_ring(hp::MessageType::Pending, nt::kPending, 0, {});
  const hp::Completion pending{{hp::MessageType::Pending, nt::kPending, slot.id}, 0};
  const hp::OutgoingMessage message{hp::bytes_of(pending), {}, {}};
  send(std::span(&message, 1));
}

void ClientConnection::open_ring(std::span<const std::byte> message) {
  hp::OpenRing request;
  // Only an exact-size request with the matching version, and only one ring per connection, is
  // accepted.
  if (message.size() != sizeof request || !read_fixed(message, request) || request.version != hp::kRingVersion ||
      ring_ != nullptr) {
    return reply(nt::kInvalidParameter);
  }
  int memfd = -1;
  ring_ = hp::HostRing::create(memfd);
  if (ring_ == nullptr) return reply(nt::kInsufficientResources);
  reply(nt::kSuccess, 0, memfd);
  ::close(memfd);
  // Starts the interval that serve_ring() reports to the spin policy for the first request.
  ring_answered_at_ = std::chrono::steady_clock::now();
}

void ClientConnection::answer_ring(hp::MessageType type, nt::Status status, std::uint64_t information,
                                   std::span<const std::byte> output) {
  ring_->answer(type, status, information, output, mapping_messages_.load(std::memory_order_relaxed));
}

bool ClientConnection::serve_ring() {
  hp::RingRequest request;
  hp::RingRead read = hp::RingRead::Nothing;
  // Each call stores the ring's result in read, so the code after the spin can tell Broken from a
  // request.
  const auto next = [&] { return (read = ring_->next(request)) != hp::RingRead::Nothing; };
  // Only as many connections spin at a time as leave a core to the clients.
  if (!hp::spin_with_permit(next, ring_spin_.budget())) {
    // Say so before the last look: a request posted after it finds the host
    // waiting and rings the doorbell.
    ring_->set_waiting(true);
    // Nothing came: serve() goes on to block on the socket, where the doorbell wakes it.
    if (!next()) return false;
    ring_->set_waiting(false);
  }
  if (read == hp::RingRead::Broken) {
    shut_down();
    // Returns true so that serve() checks shut_down_ at once instead of blocking on the socket.
    return true;
  }
  // The time from the last answer to this request tunes how long later spins last.
  ring_spin_.observe(std::chrono::steady_clock::now() - ring_answered_at_);
  if (!unmapped_.empty()) give_back_unmapped();
  ring_control(request);
  ring_answered_at_ = std::chrono::steady_clock::now();
  return true;
}

void ClientConnection::ring_control(const hp::RingRequest& request) {
  // Lengths that do not fit are refused without taking a slot.
  if (!request.lengths_fit) return answer_ring(hp::MessageType::Completed, nt::kInvalidParameter, 0, {});
  const hp::Control control{
      {hp::MessageType::Control, 0, request.id}, request.file, request.code, request.output_length, request.event};
  // The ring request becomes a Control, so both paths share run_control(). Its input is copied
  // into the socket buffer, which is idle while the ring is served.
  run_control(control, ring_->copy_input(request, buffer()), true);
}

void ClientConnection::complete(RequestSlot& slot, const kf::IoCompletion& completion) {
  // Completed by the dispatch routine on the serving thread: no other thread
  // knows the slot, and a message is sent whole without a lock.
  if (t_serving == this && slot.state.load() == SlotState::Dispatching) {
    answer_inline(slot, completion, true);
    return;
  }
  // Declared before the lock guard, so it is destroyed after the unlock. If it holds the last
  // reference, the connection and its mutex are destroyed only after the mutex is released.
  std::shared_ptr<ClientConnection> keep_alive;
  std::lock_guard lock(send_mutex_);
  if (slot.state.load() == SlotState::Dispatching) {
    // By another thread while the dispatch routine still runs.
    answer_inline(slot, completion, false);
    return;
  }
  // From another thread, through the outbox: it never waits for the client.
  const hp::Completion answer{{hp::MessageType::Completed, completion.status, slot.id}, completion.information};
  const hp::OutgoingMessage message{hp::bytes_of(answer), completion.output, {}};
  // Here the slot is Pended, and its Pending went out earlier under this lock.
  send(std::span(&message, 1));
  kf::EventReference event;
  // The client's event, if any, is signalled after the answer has been handed to the outbox.
  if (slot.event != 0 && nt::is_success(process_->handles().reference_event(slot.event, event))) event->set();
  keep_alive = std::move(slot.keep_alive);
  slot.state.store(SlotState::Free);
  // Pushed onto returned_, which take_slot() drains under this lock, because the free list belongs
  // only to the serving thread.
  slot.next_free = returned_;
  returned_ = &slot;
}

void ClientConnection::answer_inline(RequestSlot& slot, const kf::IoCompletion& completion, bool serving) {
  // Mapping changes are the serving thread's (rule 1): another thread that
  // completes the request inline sends the answer alone, and the serving
  // thread sends the call's mapping changes when the dispatch routine returns.
  if (slot.by_ring) {
    if (serving) send_mapping_changes();
    answer_ring(hp::MessageType::Completed, completion.status, completion.information, completion.output);
  } else {
    const hp::Completion answer{{hp::MessageType::Completed, completion.status, slot.id}, completion.information};
    if (serving) {
      send_behind_mapping_changes({hp::bytes_of(answer), completion.output, {}});
    } else {
      const hp::OutgoingMessage message{hp::bytes_of(answer), completion.output, {}};
      send(std::span(&message, 1));
    }
  }
  // Stored last: run_control() reads this state to decide whether the slot is free to reuse.
  slot.state.store(SlotState::CompletedInline);
}

// A four-entry round-robin cache in front of the process table. For example, a fifth distinct
// handle overwrites files_[next_remembered_ % 4]. Handle 0 is never matched, because empty entries
// carry handle 0.
kf::FileHandle ClientConnection::file_of(std::uint64_t handle) {
  // A remembered file that was closed meanwhile is either gone or refuses the
  // request as a closed handle, as the process's table would.
  for (const RememberedFile& remembered : files_) {
    if (remembered.handle != handle || handle == 0) continue;
    if (kf::FileHandle file = remembered.file.lock()) return file;
  }
  kf::FileHandle file = process_->file(handle);
  if (file != nullptr) files_[next_remembered_++ % files_.size()] = RememberedFile{handle, file};
  return file;
}

ClientConnection::RequestSlot& ClientConnection::take_slot() {
  // The lock is taken only when the local list is empty, so in steady state taking a slot takes no
  // lock.
  if (free_first_ == nullptr) {
    std::lock_guard lock(send_mutex_);
    RequestSlot* slot = std::exchange(returned_, nullptr);
    while (slot != nullptr) {
      RequestSlot* next = slot->next_free;
      give_back(*slot);
      slot = next;
    }
  }
  // Grows only when every slot is in flight or waiting to be returned.
  if (free_first_ == nullptr) add_slot();
  RequestSlot& slot = *free_first_;
  free_first_ = slot.next_free;
  if (free_first_ == nullptr) free_last_ = nullptr;
  return slot;
}

// Appends at the tail while take_slot() takes from the head, so the list stays oldest first.
void ClientConnection::give_back(RequestSlot& slot) {
  slot.state.store(SlotState::Free);
  slot.next_free = nullptr;
  if (free_last_ != nullptr) {
    free_last_->next_free = &slot;
  } else {
    free_first_ = &slot;
  }
  free_last_ = &slot;
}

void ClientConnection::add_slot() {
  auto slot = std::make_unique<RequestSlot>();
  slot->connection = this;
  slot->request = kf::make_request();
  give_back(*slot);
  slots_.push_back(std::move(slot));
}

void ClientConnection::close(std::span<const std::byte> message) {
  hp::CloseHandle request;
  if (!read_fixed(message, request)) return reply(nt::kInvalidParameter);
  // Removed from the table before the driver's close runs, so the handle no longer resolves
  // through the process.
  kf::FileHandle file = process_->take_file(request.handle);
  if (file == nullptr) return reply(nt::kInvalidHandle);
  io_.close_file(file);
  reply(nt::kSuccess);
}

void ClientConnection::create_event() {
  // Out of descriptors is a status for the client, not an exception: the
  // process has no descriptor to spare at that moment, and the
  // undefined-behaviour sanitizer's type check of a new exception needs one.
  kf::EventReference event = kf::KernelEvent::create(kf::EventType::Synchronization, false);
  if (event == nullptr) return reply(nt::kInsufficientResources);
  // Read before the event is moved into the handle table.
  const int descriptor = event->descriptor();
  kf::ObjectHandle handle = 0;
  const nt::Status added = process_->add_event(std::move(event), handle);
  if (!nt::is_success(added)) return reply(added);
  reply(nt::kSuccess, handle, descriptor);
}

void ClientConnection::close_event(std::span<const std::byte> message) {
  hp::CloseHandle request;
  if (!read_fixed(message, request)) return reply(nt::kInvalidParameter);
  reply(process_->handles().close(request.handle) ? nt::kSuccess : nt::kInvalidHandle);
}

nt::Status ClientConnection::map(int memfd, std::uint64_t offset, std::size_t length, kf::UserAccess access,
                                 kf::UserAddress& address) {
  address = 0;
  // A full Map batch is flushed early to make room; it still goes out before the call's answer.
  if (mappings_.count == hp::kMaxMapEntries) send_mapping_changes();
  // Place 0 means the area has no room for length bytes.
  const std::uint64_t place = process_->take_place(length);
  if (place == 0) return nt::kInsufficientResources;
  const int descriptor = descriptor_for(memfd, access);
  if (descriptor < 0) {
    process_->give_back_place(place, length);
    return nt::kInsufficientResources;
  }
  mappings_.entries[mappings_.count] =
      hp::MapEntry{place, offset, length, access == kf::UserAccess::ReadWrite ? 1u : 0u, 0};
  mapping_descriptors_[mappings_.count] = descriptor;
  ++mappings_.count;
  address = place;
  return nt::kSuccess;
}

void ClientConnection::unmap(kf::UserAddress address, std::size_t length) {
  // One the client has not been sent yet is only forgotten.
  for (std::uint32_t i = 0; i < mappings_.count; ++i) {
    if (mappings_.entries[i].address != address) continue;
    ::close(mapping_descriptors_[i]);
    process_->give_back_place(address, length);
    // Swap-remove: the last entry fills the hole. With count 3 and i 0, entry 2 moves to 0 and
    // count becomes 2.
    --mappings_.count;
    mappings_.entries[i] = mappings_.entries[mappings_.count];
    mapping_descriptors_[i] = mapping_descriptors_[mappings_.count];
    return;
  }
  if (unmappings_.count == hp::kMaxUnmapEntries) send_mapping_changes();
  unmappings_.entries[unmappings_.count++] = hp::UnmapEntry{address, length};
  // Its place is held back until the client's next message (see give_back_unmapped).
  unmapped_.emplace_back(address, length);
}

void ClientConnection::send(std::span<const hp::OutgoingMessage> messages) {
  switch (outbox_->send(messages)) {
    case Outbox::Sent::Now:
    // In either case nothing more needs watching: the message was sent, or the client was already
    // cut off.
    case Outbox::Sent::CutOff:
      return;
    case Outbox::Sent::Queued:
      // The outbox holds unsent bytes, so the flusher watches the socket to finish sending them.
      return flusher_->watch(fd_, outbox_);
    case Outbox::Sent::Overflowed:
      return log("client process " + std::to_string(process_->id()) + " (user " + std::to_string(process_->uid()) +
                 ") left more answers unread than the host keeps for it: its thread connection is closed");
  }
}

void ClientConnection::send_mapping_changes() {
  if (has_mapping_changes()) send_behind_mapping_changes({});
}

void ClientConnection::send_behind_mapping_changes(const hp::OutgoingMessage& answer) {
  std::array<hp::OutgoingMessage, hp::kMaxBatch> messages{};
  std::size_t count = 0;
  if (unmappings_.count != 0) {
    unmappings_.header = hp::Header{hp::MessageType::Unmap, 0, 0};
    messages[count++] = {hp::bytes_of(unmappings_), {}, {}};
  }
  if (mappings_.count != 0) {
    mappings_.header = hp::Header{hp::MessageType::Map, 0, 0};
    messages[count++] = {hp::bytes_of(mappings_), {}, std::span(mapping_descriptors_).first(mappings_.count)};
  }
  // Counts only the Unmap and Map messages, not the answer. A ring answer passes this count to the
  // client.
  mapping_messages_.fetch_add(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
  if (!answer.head.empty()) messages[count++] = answer;
  if (count != 0) send(std::span(messages).first(count));
  // The batch is consumed: the descriptors are closed and both counts reset for the next call.
  for (std::uint32_t i = 0; i < mappings_.count; ++i) ::close(mapping_descriptors_[i]);
  mappings_.count = 0;
  unmappings_.count = 0;
}

void ClientConnection::give_back_unmapped() {
  for (const auto& [address, length] : unmapped_) process_->give_back_place(address, length);
  unmapped_.clear();
}

}  // namespace zyn::khost
