/*
 * Per-socket outbox of messages. send first tries without the lock when not cut off and nothing is
 * queued. The rest goes through send_locked, which sends directly only if the queue is empty and
 * queues the remainder. Queued messages keep duplicated descriptors within byte and descriptor
 * limits. flush drains the queue in batches. A send error or overflow cuts: the socket is shut
 * down and the queue dropped.
 */
#include "platform/kernel/host/outbox.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace zyn::khost {

namespace hp = host_protocol;

Outbox::~Outbox() {
  for (const Waiting& message : waiting_) {
    for (int fd : message.descriptors) ::close(fd);
  }
}

Outbox::Sent Outbox::send(std::span<const hp::OutgoingMessage> messages) {
  // Atomic checks only: with nothing queued, sending directly keeps order. A partial send leaves
  // the unsent tail for send_locked.
  if (!cut_off_.load(std::memory_order_acquire) && waiting_count_.load(std::memory_order_acquire) == 0) {
    const std::ptrdiff_t sent = hp::send_messages_now(socket_, messages);
    if (sent == static_cast<std::ptrdiff_t>(messages.size())) return Sent::Now;
    if (sent > 0) messages = messages.subspan(static_cast<std::size_t>(sent));
    if (sent < 0) {
      cut_off();
      return Sent::CutOff;
    }
  }
  std::lock_guard lock(mutex_);
  return send_locked(messages);
}

Outbox::Sent Outbox::send_locked(std::span<const hp::OutgoingMessage> messages) {
  // Checked again under the lock, since another thread may have cut or queued meanwhile.
  if (cut_off_) return Sent::CutOff;
  std::size_t sent = 0;
  // Direct sending happens only with an empty queue, so new messages never pass queued ones.
  if (waiting_.empty()) {
    const std::ptrdiff_t now = hp::send_messages_now(socket_, messages);
    if (now < 0) {
      cut();
      return Sent::CutOff;
    }
    sent = static_cast<std::size_t>(now);
  }
  for (const hp::OutgoingMessage& message : messages.subspan(sent)) {
    // A full queue cuts the connection rather than dropping a single message.
    if (!queue(message)) {
      cut();
      return Sent::Overflowed;
    }
  }
  // Now only when everything went out directly.
  return waiting_.empty() ? Sent::Now : Sent::Queued;
}

Outbox::Sent Outbox::flush() {
  std::lock_guard lock(mutex_);
  if (cut_off_) return Sent::CutOff;
  return send_queued();
}

bool Outbox::waiting() const {
  std::lock_guard lock(mutex_);
  return !waiting_.empty();
}

void Outbox::cut_off() {
  std::lock_guard lock(mutex_);
  cut();
}

Outbox::Sent Outbox::send_queued() {
  while (!waiting_.empty()) {
    std::array<hp::OutgoingMessage, hp::kMaxBatch> batch{};
    const std::size_t count = std::min(batch.size(), waiting_.size());
    // The queued descriptors are passed along but stay owned by the outbox until the message is
    // sent.
    for (std::size_t i = 0; i < count; ++i) batch[i] = {waiting_[i].bytes, {}, waiting_[i].descriptors};
    const std::ptrdiff_t sent = hp::send_messages_now(socket_, std::span(batch).first(count));
    if (sent < 0) {
      cut();
      return Sent::CutOff;
    }
    for (std::ptrdiff_t i = 0; i < sent; ++i) {
      // The outbox's own copies are closed once their message is sent.
      for (int fd : waiting_.front().descriptors) ::close(fd);
      waiting_bytes_ -= waiting_.front().bytes.size() + kMessageOverhead;
      waiting_descriptors_ -= waiting_.front().descriptors.size();
      waiting_.pop_front();
    }
    waiting_count_.store(waiting_.size(), std::memory_order_release);
    // A partial batch means the socket is full; the rest waits for the next flush.
    if (static_cast<std::size_t>(sent) < count) return Sent::Queued;
  }
  return Sent::Now;
}

bool Outbox::queue(const hp::OutgoingMessage& message) {
  const std::size_t length = message.head.size() + message.tail.size();
  // A fixed per-message overhead is counted so many small messages also reach the byte limit.
  const std::size_t cost = length + kMessageOverhead;
  if (waiting_bytes_ + cost > kMaxQueuedBytes ||
      waiting_descriptors_ + message.descriptors.size() > kMaxQueuedDescriptors ||
      message.descriptors.size() > hp::kMaxDescriptors) {
    return false;
  }
  Waiting waiting;
  waiting.bytes.reserve(length);
  waiting.bytes.insert(waiting.bytes.end(), message.head.begin(), message.head.end());
  waiting.bytes.insert(waiting.bytes.end(), message.tail.begin(), message.tail.end());
  for (int fd : message.descriptors) {
    // Duplicated with close-on-exec so the caller may close its own descriptor after send returns.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      // On failure the copies made so far for this message are closed.
      for (int taken : waiting.descriptors) ::close(taken);
      return false;
    }
    waiting.descriptors.push_back(copy);
  }
  waiting_bytes_ += cost;
  waiting_descriptors_ += waiting.descriptors.size();
  waiting_.push_back(std::move(waiting));
  waiting_count_.store(waiting_.size(), std::memory_order_release);
  return true;
}

void Outbox::cut() {
  cut_off_.store(true, std::memory_order_release);
  ::shutdown(socket_, SHUT_RDWR);
  for (const Waiting& message : waiting_) {
    for (int fd : message.descriptors) ::close(fd);
  }
  waiting_.clear();
  waiting_bytes_ = 0;
  waiting_descriptors_ = 0;
  waiting_count_.store(0, std::memory_order_release);
}

}  // namespace zyn::khost
