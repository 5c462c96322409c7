#pragma once
// Kernel event objects. Each is backed by an eventfd, so that a client process
// that holds the same descriptor can wait on it (or poll it in its own event
// loop) while the driver sets and resets it.
//
// A synchronization event is auto-reset: one wait consumes the signal. A
// notification event stays set until reset.
#include <chrono>
#include <memory>

#include "platform/nt_status.h"

namespace zyn::kf {

enum class EventType {
  Notification,
  Synchronization,
};

class KernelEvent;

// A referenced event object: holding it keeps the event alive.
using EventReference = std::shared_ptr<KernelEvent>;

class KernelEvent {
 public:
  // A new event; throws std::system_error when no eventfd can be created.
  KernelEvent(EventType type, bool signaled);
  // A new event, or nullptr when no eventfd can be had (the process is out
  // of descriptors): for callers that answer a client with a status.
  static EventReference create(EventType type, bool signaled);
  ~KernelEvent();
  KernelEvent(const KernelEvent&) = delete;
  KernelEvent& operator=(const KernelEvent&) = delete;

  EventType type() const { return type_; }

  // Set and reset never wait and are allowed at dispatch level.
  void set();
  void reset();
  bool is_signaled() const;

  // Waits (passive level only) until the event is signalled or the timeout
  // passes; a synchronization event is reset by a successful wait. Returns
  // kSuccess or kTimeout.
  nt::Status wait(std::chrono::milliseconds timeout);
  // Waits without a time limit (passive level only).
  void wait();

  // The eventfd, for the kernel host to hand to a client; owned by the event.
  int descriptor() const { return fd_; }

 private:
  KernelEvent(EventType type, int fd) : type_(type), fd_(fd) {}

  EventType type_;
  int fd_ = -1;
};

}  // namespace zyn::kf
