#pragma once
// The default queue of a device. It dispatches device I/O control requests in
// parallel: a pending request does not hold back the next. With the device's
// synchronisation scope Device, its callbacks still run one at a time under the
// device lock, at dispatch level.
//
// When the queue stops (the device stops, sleeps or goes away), the stop
// callback runs for every request the driver holds (delivered, not completed),
// with the action: Suspend (the device leaves the working state) or Purge (it
// goes away). The driver completes the request there or leaves it to whoever
// completes it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/nt_status.h"

namespace zyn::kf {

class Device;
class Queue;
class Request;

namespace stop_action {
inline constexpr std::uint32_t kSuspend = 0x1;
inline constexpr std::uint32_t kPurge = 0x2;
}  // namespace stop_action

struct QueueConfig {
  std::function<void(Queue&, Request&, std::size_t output_length, std::size_t input_length,
                     std::uint32_t code)>
      device_control;
  std::function<void(Queue&, Request&, std::uint32_t action_flags)> stop;
};

nt::Status create_default_queue(Device& device, const QueueConfig& config, Queue*& queue);

class Queue {
 public:
  class Impl;  // framework side
  explicit Queue(std::unique_ptr<Impl> impl);
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  Device& device() const;

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zyn::kf
