#pragma once
// Event objects created through the kernel host, so that a driver can reference
// them by handle (a request record carries handle()) and signal them. Each is
// auto-reset and created non-signalled: one satisfied wait consumes the signal.
//
// descriptor() is a pollable file descriptor (readable while the event is
// signalled) that a host may put into its own event loop; after it polls
// readable, wait(0) consumes the signal.
//
// An event belongs to the kernel host instance that made it: a request never
// names it to another instance, and closing it after that host has gone tells
// no kernel host.
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/win_error.h"

namespace zyn::user {

// Outcome of a wait: signalled (0) or timed out (258).
inline constexpr win::ErrorCode kWaitSignaled = 0;
inline constexpr win::ErrorCode kWaitTimedOut = win::kWaitTimeout;

// An infinite timeout.
inline constexpr std::chrono::milliseconds kInfinite = std::chrono::milliseconds::max();

class Event {
 public:
  // Creates an event: 0, or 1450 when the kernel host cannot be reached or has
  // no room for it.
  static win::ErrorCode create(std::unique_ptr<Event>& event);

  // Closes the event: the kernel host's handle and this process's descriptor.
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // The handle of the event in this process's handle table at the kernel host.
  std::uint64_t handle() const { return handle_; }
  // The kernel host instance that made it (HostConnection::instance()).
  std::uint64_t instance() const { return instance_; }
  int descriptor() const { return fd_; }

  // Waits until the event is signalled (consuming the signal) or the timeout
  // passes: kWaitSignaled or kWaitTimedOut.
  win::ErrorCode wait(std::chrono::milliseconds timeout);
  void set();

 private:
  Event(std::uint64_t handle, std::uint64_t instance, int fd) : handle_(handle), instance_(instance), fd_(fd) {}

  std::uint64_t handle_;
  std::uint64_t instance_;
  int fd_;
};

}  // namespace zyn::user
