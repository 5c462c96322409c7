#include "platform/user/host_connection.h"

#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "platform/kernel/host/seqpacket.h"
#include "platform/state_dir.h"
#include "platform/user/thread_state.h"
#include "platform/win_error.h"

namespace zyn::user {

namespace hp = host_protocol;

namespace {

// The process connection: its end is the end of this process for the host.
struct ProcessLink {
  std::mutex mutex;
  int fd = -1;
  std::uint64_t token = 0;
  std::shared_ptr<const HostLiveness> liveness;  // the page of the host the token is of
};

// Address space set aside (inaccessible) for the host's mappings, made once per
// process: the host places every mapping it makes here. A forked child keeps
// its parent's.
struct MappingArea {
  std::uint64_t start = 0;
  std::uint64_t length = 0;

  bool holds(std::uint64_t address, std::uint64_t size) const {
    return address >= start && size <= length && address - start <= length - size;
  }
};

// Ample for every file a process may open with all its mappings.
constexpr std::uint64_t kMappingAreaLength = std::uint64_t{1} << 30;

const MappingArea& mapping_area() {
  static const MappingArea area = [] {
    void* reserved = ::mmap(nullptr, kMappingAreaLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return MappingArea{};
    return MappingArea{reinterpret_cast<std::uintptr_t>(reserved), kMappingAreaLength};
  }();
  return area;
}

ProcessLink& process_link() {
  static ProcessLink link;
  return link;
}

// The mappings the host made in this process; only these may it remove again.
struct HostMappings {
  std::mutex mutex;
  std::map<std::uint64_t, std::uint64_t> lengths;
};

HostMappings& host_mappings() {
  static HostMappings mappings;
  return mappings;
}

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

void close_all(std::span<const int> descriptors) {
  for (int fd : descriptors) close_quietly(fd);
}

// A forked child is a process of its own: it drops what it inherited (without
// telling the host, which still serves the parent) and connects anew when it
// first needs the host.
void forget_inherited_connections() {
  ProcessLink& link = process_link();
  new (&link.mutex) std::mutex;
  close_quietly(std::exchange(link.fd, -1));
  link.token = 0;
  link.liveness = nullptr;
  ThreadState& thread = this_thread_state();
  delete std::exchange(thread.connection, nullptr);
}

// How long the kernel host may take to take a connection and answer its greeting.
constexpr std::chrono::seconds kConnectTimeout{10};

// Why the calling thread's last connection attempt failed.
thread_local win::ErrorCode t_unavailable = win::kDeviceGone;

// A connection to the kernel host's socket; -1 with the reason in t_unavailable.
int connect_to_host(const std::filesystem::path& socket) {
  const int fd = hp::connect_seqpacket(socket, kConnectTimeout);
  // No kernel host listening: there is no such device to open.
  if (fd < 0) t_unavailable = errno == ENOENT || errno == ECONNREFUSED ? win::kFileNotFound : win::kDeviceGone;
  return fd;
}

// Greets the host; false with the reason in t_unavailable when it refuses,
// goes away or does not answer in time. A descriptor that came with a
// successful answer goes to `descriptor` when asked for, else it is closed.
bool hello(int fd, std::uint64_t token, std::uint64_t& answer, int* descriptor = nullptr) {
  t_unavailable = win::kDeviceGone;
  const MappingArea area = token == 0 ? mapping_area() : MappingArea{};
  const hp::Hello request{{hp::MessageType::Hello, 0, 0}, hp::kVersion, 0, token, area.start, area.length};
  // A host that refuses the connection before the greeting (no room for it)
  // has sent its answer and closed: the greeting then finds no one, but the
  // answer is there to read.
  static_cast<void>(hp::send_message(fd, hp::bytes_of(request)));
  hp::Reply reply{};
  hp::ReceivedMessage received;
  if (!hp::wait_readable(fd, kConnectTimeout) ||
      !hp::receive_message(fd, std::as_writable_bytes(std::span(&reply, 1)), received)) {
    return false;
  }
  if (received.length != sizeof reply || reply.header.type != hp::MessageType::Reply) {
    close_quietly(received.descriptor);
    return false;
  }
  if (reply.header.status != 0) {
    close_quietly(received.descriptor);
    t_unavailable = win::error_from_status(reply.header.status);
    return false;
  }
  answer = reply.value;
  if (descriptor != nullptr) {
    *descriptor = received.descriptor;
  } else {
    close_quietly(received.descriptor);
  }
  return true;
}

// How long a client blocked on its ring sleeps before it looks whether the
// host is still there (and whether the socket holds something for it).
constexpr std::chrono::milliseconds kRingLookAround{100};

// Asks the host for a request ring; null when it offers none.
std::unique_ptr<hp::ClientRing> open_ring(int fd) {
  const hp::OpenRing request{{hp::MessageType::OpenRing, 0, 0}, hp::kRingVersion, 0};
  if (!hp::send_message(fd, hp::bytes_of(request))) return nullptr;
  hp::Reply reply{};
  hp::ReceivedMessage received;
  if (!hp::wait_readable(fd, kConnectTimeout) ||
      !hp::receive_message(fd, std::as_writable_bytes(std::span(&reply, 1)), received)) {
    return nullptr;
  }
  std::unique_ptr<hp::ClientRing> ring;
  if (received.length == sizeof reply && reply.header.type == hp::MessageType::Reply && reply.header.status == 0 &&
      received.descriptor >= 0) {
    ring = hp::ClientRing::map(received.descriptor);
  }
  close_quietly(received.descriptor);
  return ring;
}

bool link_alive(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 0;
}

// The process token and the host's liveness page, connecting the process
// first when needed; token 0 when the host cannot be reached.
struct ProcessGreeting {
  std::uint64_t token = 0;
  std::shared_ptr<const HostLiveness> liveness;
};

ProcessGreeting process_greeting(const std::filesystem::path& socket) {
  static const bool fork_handler = ::pthread_atfork(nullptr, nullptr, &forget_inherited_connections) == 0;
  static_cast<void>(fork_handler);
  ProcessLink& link = process_link();
  std::lock_guard lock(link.mutex);
  if (link.fd >= 0 && link_alive(link.fd)) return {link.token, link.liveness};
  close_quietly(std::exchange(link.fd, -1));
  link.token = 0;
  link.liveness = nullptr;
  const int fd = connect_to_host(socket);
  if (fd < 0) return {};
  std::uint64_t token = 0;
  int liveness = -1;
  if (!hello(fd, 0, token, &liveness) || token == 0) {
    close_quietly(liveness);
    ::close(fd);
    return {};
  }
  link.fd = fd;
  link.token = token;
  // A host that sent no page, or one that cannot be mapped here, is taken to
  // run until a call finds it gone.
  if (liveness >= 0) link.liveness = HostLiveness::map(liveness);
  return {link.token, link.liveness};
}

}  // namespace

win::ErrorCode HostConnection::unavailable() { return t_unavailable; }

HostConnection* HostConnection::for_this_thread() {
  ThreadState& thread = this_thread_state();
  if (thread.connection != nullptr && thread.connection->broken_) delete std::exchange(thread.connection, nullptr);
  if (thread.connection != nullptr || thread.ending) return thread.connection;
  thread.connection = connect();
  return thread.connection;
}

HostConnection* HostConnection::send_call(const void* fixed, std::size_t fixed_length,
                                         std::span<const std::byte> payload) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    HostConnection* connection = for_this_thread();
    if (connection == nullptr) return nullptr;
    if (connection->send(fixed, fixed_length, payload)) return connection;
  }
  return nullptr;
}

HostConnection* HostConnection::connect() {
  const std::filesystem::path socket = hp::io_socket_path(platform::state_directory());
  ProcessGreeting process = process_greeting(socket);
  if (process.token == 0) return nullptr;
  const int fd = connect_to_host(socket);
  if (fd < 0) return nullptr;
  std::uint64_t unused = 0;
  if (!hello(fd, process.token, unused)) {
    ::close(fd);
    return nullptr;
  }
  auto* connection = new HostConnection(fd, process.token, std::move(process.liveness));
  connection->ring_ = open_ring(fd);
  return connection;
}

HostConnection::HostConnection(int fd, std::uint64_t instance, std::shared_ptr<const HostLiveness> liveness)
    : fd_(fd), instance_(instance), liveness_(std::move(liveness)), buffer_(hp::kMaxMessage) {}

HostConnection::~HostConnection() { ::close(fd_); }

bool HostConnection::send(const void* fixed, std::size_t fixed_length, std::span<const std::byte> payload) {
  if (!hp::send_message(fd_, std::span(static_cast<const std::byte*>(fixed), fixed_length), payload)) broken_ = true;
  return !broken_;
}

bool HostConnection::receive_reply(Received& reply) {
  bool would_block = false;
  return receive(reply, true, would_block);
}

bool HostConnection::receive_reply_now(Received& reply, bool& would_block) {
  return receive(reply, false, would_block);
}

bool HostConnection::receive(Received& message, bool wait, bool& would_block, bool mappings_too) {
  would_block = false;
  while (true) {
    hp::ReceivedMessage received;
    std::array<int, hp::kMaxMapEntries> descriptors{};
    std::size_t count = 0;
    if (!hp::receive_message(fd_, buffer_, received, descriptors, count, wait)) {
      would_block = errno == EAGAIN || errno == EWOULDBLOCK;
      broken_ = !would_block;
      return false;
    }
    const std::span<int> arrived = std::span(descriptors).first(count);
    if (received.length < sizeof(hp::Header) || received.truncated) {
      close_all(arrived);
      broken_ = true;
      return false;
    }
    message.header = reinterpret_cast<const hp::Header*>(buffer_.data());
    message.bytes = std::span(buffer_.data(), received.length);
    switch (message.header->type) {
      case hp::MessageType::Map:
        ++mapping_messages_;
        if (received.length == sizeof(hp::Map)) {
          hp::Map request;
          std::memcpy(&request, buffer_.data(), sizeof request);
          make_mappings(request, arrived);
        } else {
          mapping_failed_ = true;
        }
        close_all(arrived);
        if (mappings_too) return true;
        continue;
      case hp::MessageType::Unmap:
        ++mapping_messages_;
        if (received.length == sizeof(hp::Unmap)) {
          hp::Unmap request;
          std::memcpy(&request, buffer_.data(), sizeof request);
          remove_mappings(request);
        }
        close_all(arrived);
        if (mappings_too) return true;
        continue;
      default:
        // Other messages carry one descriptor at most.
        message.descriptor = count != 0 ? descriptors[0] : -1;
        message.mappings_failed = std::exchange(mapping_failed_, false);
        close_all(arrived.subspan(std::min<std::size_t>(count, 1)));
        return true;
    }
  }
}

void HostConnection::make_mappings(const hp::Map& request, std::span<const int> descriptors) {
  if (request.count != descriptors.size() || request.count > hp::kMaxMapEntries) {
    mapping_failed_ = true;
    return;
  }
  const MappingArea& area = mapping_area();
  for (std::size_t i = 0; i < request.count; ++i) {
    const hp::MapEntry& entry = request.entries[i];
    if (descriptors[i] < 0 || entry.length == 0 || entry.writable > 1 || !area.holds(entry.address, entry.length)) {
      mapping_failed_ = true;
      continue;
    }
    // A read-only mapping comes with a descriptor opened for reading only,
    // which no mapping of this process can write through.
    const int protection = entry.writable == 1 ? PROT_READ | PROT_WRITE : PROT_READ;
    HostMappings& mappings = host_mappings();
    std::lock_guard lock(mappings.mutex);
    void* mapping = ::mmap(reinterpret_cast<void*>(entry.address), static_cast<std::size_t>(entry.length), protection,
                           MAP_SHARED | MAP_FIXED, descriptors[i], static_cast<off_t>(entry.offset));
    if (mapping == MAP_FAILED) {
      mapping_failed_ = true;
    } else {
      mappings.lengths[entry.address] = entry.length;
    }
  }
}

void HostConnection::remove_mappings(const hp::Unmap& request) {
  if (request.count > hp::kMaxUnmapEntries) return;
  // Only mappings the host made here go; neighbouring places are returned to
  // the reserved area in one call.
  std::array<hp::UnmapEntry, hp::kMaxUnmapEntries> removed{};
  std::size_t count = 0;
  HostMappings& mappings = host_mappings();
  std::lock_guard lock(mappings.mutex);
  for (std::size_t i = 0; i < request.count; ++i) {
    auto found = mappings.lengths.find(request.entries[i].address);
    if (found == mappings.lengths.end() || found->second != request.entries[i].length) continue;
    mappings.lengths.erase(found);
    // The mapping took whole pages.
    const std::uint64_t page = static_cast<std::uint64_t>(::getpagesize());
    removed[count++] = hp::UnmapEntry{request.entries[i].address, (request.entries[i].length + page - 1) / page * page};
  }
  const auto places = std::span(removed).first(count);
  const auto starting_at = [&](std::uint64_t address) {
    return std::find_if(places.begin(), places.end(),
                        [&](const hp::UnmapEntry& place) { return place.address == address; });
  };
  for (const hp::UnmapEntry& first : places) {
    // Each run of neighbours is removed from its first place on.
    if (std::any_of(places.begin(), places.end(),
                    [&](const hp::UnmapEntry& place) { return place.address + place.length == first.address; })) {
      continue;
    }
    std::uint64_t end = first.address + first.length;
    for (auto next = starting_at(end); next != places.end(); next = starting_at(end)) end += next->length;
    ::mmap(reinterpret_cast<void*>(first.address), static_cast<std::size_t>(end - first.address), PROT_NONE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  }
}

HostConnection::RingOutcome HostConnection::call_by_ring(const hp::ClientRing::Call& call,
                                                         std::span<const std::byte> input, std::span<std::byte> output,
                                                         hp::ClientRing::Answer& answer) {
  const auto posted = std::chrono::steady_clock::now();
  if (ring_->post(call, input, output.size())) {
    const hp::Header doorbell{hp::MessageType::RingDoorbell, 0, 0};
    if (!send(&doorbell, sizeof doorbell)) return RingOutcome::NotDelivered;
  }
  ring_call_ = call.id;
  early_completion_.clear();
  if (!hp::spin_until([&] { return ring_->answered(); }, ring_spin_.budget())) {
    while (!ring_->wait_answer(kRingLookAround)) {
      if (!take_socket_messages()) {
        ring_call_ = 0;
        return RingOutcome::Lost;
      }
    }
  }
  ring_spin_.observe(std::chrono::steady_clock::now() - posted);
  answer = ring_->take_answer(output);
  // The call's mappings first; completions of this thread's pending requests
  // are filed on the way, as on the socket.
  const bool taken = take_mapping_messages(answer.mapping_messages) && (pending_ == nullptr || take_socket_messages());
  ring_call_ = 0;
  if (!taken) return RingOutcome::Lost;
  if (std::exchange(mapping_failed_, false) && answer.type == hp::MessageType::Completed) {
    answer.status = kMappingFailedStatus;
  }
  return RingOutcome::Answered;
}

bool HostConnection::take_socket_messages() {
  Received message;
  bool would_block = false;
  while (receive(message, false, would_block)) {
    if (message.header->type == hp::MessageType::Completed) file_or_keep(message);
    close_quietly(message.descriptor);
  }
  return would_block;
}

bool HostConnection::take_mapping_messages(std::uint32_t count) {
  // Signed distance, so that the counts may wrap.
  while (static_cast<std::int32_t>(count - mapping_messages_) > 0) {
    Received message;
    bool would_block = false;
    if (!receive(message, true, would_block, true)) return false;
    // A message between the mappings is no answer of the ring call: the
    // mappings' failure stays for the ring's answer.
    mapping_failed_ = mapping_failed_ || message.mappings_failed;
    if (message.header->type == hp::MessageType::Completed) file_or_keep(message);
    close_quietly(message.descriptor);
  }
  return true;
}

void HostConnection::file_or_keep(const Received& message) {
  if (file_completion(message) || ring_call_ == 0 || message.header->id != ring_call_) return;
  early_completion_.assign(message.bytes.begin(), message.bytes.end());
}

// Files the completion of a pending request of this thread into its record;
// false when the message completes none of them.
bool HostConnection::file_completion(const Received& message) {
  for (Overlapped* overlapped = pending_; overlapped != nullptr; overlapped = overlapped->next_pending) {
    if (overlapped->request != message.header->id) continue;
    remove_pending(*overlapped);
    complete_overlapped(*overlapped, message);
    return true;
  }
  return false;
}

void HostConnection::add_pending(Overlapped& overlapped) {
  if (!early_completion_.empty()) {
    hp::Header header{};
    std::memcpy(&header, early_completion_.data(), sizeof header);
    if (header.id == overlapped.request) {
      const Received early{&header, early_completion_, -1, false};
      complete_overlapped(overlapped, early);
      early_completion_.clear();
      return;
    }
  }
  overlapped.next_pending = pending_;
  pending_ = &overlapped;
}

void HostConnection::remove_pending(Overlapped& overlapped) {
  for (Overlapped** link = &pending_; *link != nullptr; link = &(*link)->next_pending) {
    if (*link == &overlapped) {
      *link = overlapped.next_pending;
      overlapped.next_pending = nullptr;
      return;
    }
  }
}

void complete_overlapped(Overlapped& overlapped, const HostConnection::Received& message) {
  const std::size_t fixed = sizeof(hp::Completion);
  hp::Completion completion{};
  if (message.bytes.size() >= fixed) std::memcpy(&completion, message.bytes.data(), fixed);
  if (message.mappings_failed && win::error_from_status(completion.header.status) == win::kSuccess) {
    completion.header.status = kMappingFailedStatus;
  }
  const std::span<const std::byte> output = message.bytes.subspan(std::min(fixed, message.bytes.size()));
  const std::size_t copied = std::min({output.size(), overlapped.output_length,
                                       static_cast<std::size_t>(completion.information)});
  if (copied != 0) std::memcpy(overlapped.output, output.data(), copied);
  finish_overlapped(overlapped, completion.header.status, static_cast<std::uint32_t>(copied));
}

void finish_overlapped(Overlapped& overlapped, std::uint32_t status, std::uint32_t information) {
  overlapped.error = win::error_from_status(status);
  overlapped.information = information;
  overlapped.pending = false;
  overlapped.connection = nullptr;
}

}  // namespace zyn::user
