/*
 * Implements both ends of the one-slot request ring on a shared page. The host reads a request
 * whose sequence is one past its last, answers it and publishes the answer sequence; the client
 * posts a call, waits, and takes the answer. Each side writes its data and fields first and its
 * sequence last, with a sequentially consistent store, and the other side reads the sequence
 * first. So once a side sees a sequence, the fields beside it are already written. The waiting
 * flags and futex wake cover a side that blocks, and every length taken from the page is bounded
 * before use.
 */
#include "platform/kernel/host/request_ring.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/shared_memory.h"

namespace zyn::host_protocol {

namespace {

// Fields of the shared page are read and written as atomics: the other
// process may change them at any moment.
template <class T>
T load(const T& field, std::memory_order order = std::memory_order_relaxed) {
  // atomic_ref needs a non-const object, so the const is cast away; the field is only read.
  return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}

template <class T>
void store(T& field, T value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<T>(field).store(value, order);
}

// Futexes on a shared mapping: not the process-private kind.
void futex_wake(std::uint32_t& word) {
  ::syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Splits the timeout for the futex call: 1500 ms gives 1 s and 500000000 ns. The call's result is
// ignored, since a wake, a changed word, a signal or the timeout all return, and callers check the
// sequence again.
void futex_wait(std::uint32_t& word, std::uint32_t expected, std::chrono::milliseconds timeout) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timespec relative{static_cast<time_t>(seconds.count()),
                          static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
  ::syscall(SYS_futex, &word, FUTEX_WAIT, expected, &relative, nullptr, 0);
}

RingLayout* map_ring(int memfd) {
  void* mapping = ::mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<RingLayout*>(mapping);
}

void unmap_ring(RingLayout* ring) { ::munmap(ring, kRingBytes); }

}  // namespace

RingRead read_request(const RingLayout& ring, std::uint32_t last_sequence, RingRequest& request) {
  const std::uint32_t sequence = load(ring.request.sequence, std::memory_order_seq_cst);
  if (sequence == last_sequence) return RingRead::Nothing;
  // Unsigned arithmetic lets the sequence wrap from 0xFFFFFFFF to 0; any jump other than one step
  // is Broken.
  if (sequence != last_sequence + 1) return RingRead::Broken;
  request.sequence = sequence;
  request.id = load(ring.request.id);
  request.file = load(ring.request.file);
  request.event = load(ring.request.event);
  request.code = load(ring.request.code);
  request.input_length = load(ring.request.input_length);
  request.output_length = load(ring.request.output_length);
  // Checked on the private copy, so a client changing the page afterwards cannot change the
  // verdict; an input_length of 4000, for example, exceeds the 3904 data bytes.
  request.lengths_fit = request.input_length <= kRingDataCapacity && request.output_length <= kRingDataCapacity;
  return RingRead::Request;
}

// The ring is shared memory like every memfd the host hands out: the client can
// neither shrink it under the host's mapping (SIGBUS here), grow it nor seal it.
std::unique_ptr<HostRing> HostRing::create(int& memfd) {
  memfd = platform::make_shared_memory("zyn-request-ring", kRingBytes);
  if (memfd < 0) return nullptr;
  RingLayout* ring = map_ring(memfd);
  if (ring == nullptr) {
    ::close(memfd);
    // Reset so that the caller neither sends nor closes a descriptor that is already closed.
    memfd = -1;
    return nullptr;
  }
  ring->identity = {kRingMagic, kRingVersion, static_cast<std::uint32_t>(kRingBytes),
                    static_cast<std::uint32_t>(kRingDataCapacity)};
  return std::unique_ptr<HostRing>(new HostRing(ring));
}

HostRing::~HostRing() { unmap_ring(ring_); }

RingRead HostRing::next(RingRequest& request) {
  const RingRead read = read_request(*ring_, sequence_, request);
  if (read == RingRead::Request) {
    sequence_ = request.sequence;
    // A request whose lengths do not fit still advances the sequence, but its answer then copies
    // no output.
    output_length_ = request.lengths_fit ? request.output_length : 0;
  }
  return read;
}

std::span<const std::byte> HostRing::copy_input(const RingRequest& request, std::span<std::byte> into) const {
  const std::span<std::byte> input = into.first(request.input_length);
  std::memcpy(input.data(), ring_->data, input.size());
  return input;
}

void HostRing::answer(MessageType type, std::uint32_t status, std::uint64_t information,
                      std::span<const std::byte> output, std::uint32_t mapping_messages) {
  const std::size_t copied = std::min(output.size(), static_cast<std::size_t>(output_length_));
  if (copied != 0) std::memcpy(ring_->data, output.data(), copied);
  store(ring_->answer.type, static_cast<std::uint32_t>(type));
  store(ring_->answer.status, status);
  store(ring_->answer.information, information);
  store(ring_->answer.output_length, static_cast<std::uint32_t>(copied));
  store(ring_->answer.mapping_messages, mapping_messages);
  // Published last and seq_cst, so a client that sees this sequence also sees the answer above.
  // wait_answer() stores client_waiting before it reads the sequence, so either the client sees
  // the answer or this load sees the client waiting and wakes it.
  store(ring_->answer.sequence, sequence_, std::memory_order_seq_cst);
  if (load(ring_->request.client_waiting, std::memory_order_seq_cst) != 0) futex_wake(ring_->answer.sequence);
}

void HostRing::set_waiting(bool waiting) {
  store(ring_->answer.host_waiting, waiting ? 1u : 0u, std::memory_order_seq_cst);
}

std::unique_ptr<ClientRing> ClientRing::map(int memfd) {
  struct stat status {};
  // A memfd shorter than the page would fault on access past its end, so the size is checked
  // before mapping.
  if (::fstat(memfd, &status) != 0 || status.st_size != static_cast<off_t>(kRingBytes)) return nullptr;
  RingLayout* ring = map_ring(memfd);
  if (ring == nullptr) return nullptr;
  const RingLayout::Identity identity = ring->identity;
  if (identity.magic != kRingMagic || identity.version != kRingVersion || identity.size != kRingBytes ||
      identity.data_capacity != kRingDataCapacity) {
    unmap_ring(ring);
    return nullptr;
  }
  auto client = std::unique_ptr<ClientRing>(new ClientRing(ring));
  // Starts from the ring's current sequence, so the first post is one past it, as read_request()
  // requires.
  client->sequence_ = load(ring->request.sequence);
  return client;
}

ClientRing::~ClientRing() { unmap_ring(ring_); }

bool ClientRing::post(const Call& call, std::span<const std::byte> input, std::size_t output_length) {
  if (!input.empty()) std::memcpy(ring_->data, input.data(), input.size());
  output_length_ = static_cast<std::uint32_t>(output_length);
  store(ring_->request.id, call.id);
  store(ring_->request.file, call.file);
  store(ring_->request.event, call.event);
  store(ring_->request.code, call.code);
  store(ring_->request.input_length, static_cast<std::uint32_t>(input.size()));
  store(ring_->request.output_length, output_length_);
  // Stored after the input and the fields, seq_cst. The host_waiting load after it pairs with
  // set_waiting(), so a host that blocked gets the doorbell.
  store(ring_->request.sequence, ++sequence_, std::memory_order_seq_cst);
  return load(ring_->answer.host_waiting, std::memory_order_seq_cst) != 0;
}

bool ClientRing::answered() const { return load(ring_->answer.sequence, std::memory_order_seq_cst) == sequence_; }

bool ClientRing::wait_answer(std::chrono::milliseconds timeout) {
  store(ring_->request.client_waiting, 1u, std::memory_order_seq_cst);
  const std::uint32_t seen = load(ring_->answer.sequence, std::memory_order_seq_cst);
  // The wait returns at once if the answer arrived after the load, because the word then differs
  // from seen.
  if (seen != sequence_) futex_wait(ring_->answer.sequence, seen, timeout);
  store(ring_->request.client_waiting, 0u);
  return answered();
}

ClientRing::Answer ClientRing::take_answer(std::span<std::byte> output) const {
  const auto type = static_cast<MessageType>(load(ring_->answer.type));
  // The host's counts are bounded too: answer.output_length 500, information 200, this side's
  // output length 300 and a 1024-byte buffer copy 200 bytes.
  const std::size_t copied =
      std::min({static_cast<std::size_t>(load(ring_->answer.output_length)),
                static_cast<std::size_t>(std::min<std::uint64_t>(load(ring_->answer.information), kRingDataCapacity)),
                static_cast<std::size_t>(output_length_), output.size(), kRingDataCapacity});
  if (copied != 0) std::memcpy(output.data(), ring_->data, copied);
  // Any type but Pending is taken as Completed.
  return {type == MessageType::Pending ? MessageType::Pending : MessageType::Completed, load(ring_->answer.status),
          copied, load(ring_->answer.mapping_messages)};
}

}  // namespace zyn::host_protocol
