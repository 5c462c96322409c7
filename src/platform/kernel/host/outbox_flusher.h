#pragma once
// Sends what client connections' outboxes queued, once their sockets have
// room again: one thread for the whole kernel host, waiting in epoll for the
// sockets of the outboxes that wait. It holds an outbox only while it flushes.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/kernel/host/outbox.h"

namespace zyn::khost {

class OutboxFlusher {
 public:
  // Throws std::system_error when no epoll instance or thread can be had.
  OutboxFlusher();
  // Ends the thread; outboxes still waiting are left as they are.
  ~OutboxFlusher();
  OutboxFlusher(const OutboxFlusher&) = delete;
  OutboxFlusher& operator=(const OutboxFlusher&) = delete;

  // Flushes the outbox on socket when the socket becomes writable, until
  // nothing waits in it.
  void watch(int socket, const std::shared_ptr<Outbox>& outbox);
  // Forgets the outbox on socket (before the socket closes).
  void forget(int socket);

 private:
  void run();
  void flush(int socket);

  int epoll_fd_ = -1;
  int wake_fd_ = -1;  // ends run()
  std::mutex mutex_;
  std::map<int, std::weak_ptr<Outbox>> watched_;
  std::thread thread_;
};

}  // namespace zyn::khost
