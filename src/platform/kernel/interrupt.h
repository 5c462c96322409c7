#pragma once
// The interrupt object of a device, connected to the device's interrupt line
// while the device is working (after D0 entry, before D0 exit; the enable and
// disable callbacks mark those moments).
//
// The service routine runs at device level holding the interrupt lock; it
// claims the interrupt (returns true) when its device raised it, and queues the
// deferred routine for the rest of the work. The deferred routine runs at
// dispatch level; with automatic serialisation it runs under the device lock,
// one at a time with the queue callbacks. The interrupt lock is taken by the
// driver around register writes that must not interleave with the service routine.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/nt_status.h"

namespace zyn::kf {

class Device;
class Interrupt;

struct InterruptConfig {
  std::function<bool(Interrupt&, std::uint32_t message_id)> service_routine;
  std::function<void(Interrupt&, Device&)> deferred_routine;
  std::function<nt::Status(Interrupt&, Device&)> enable;
  std::function<nt::Status(Interrupt&, Device&)> disable;
  bool automatic_serialization = false;
};

nt::Status create_interrupt(Device& device, const InterruptConfig& config, Interrupt*& interrupt);

class Interrupt {
 public:
  class Impl;  // framework side
  explicit Interrupt(std::unique_ptr<Impl> impl);
  ~Interrupt();
  Interrupt(const Interrupt&) = delete;
  Interrupt& operator=(const Interrupt&) = delete;

  // Queues the deferred routine; false when it is already queued.
  bool queue_deferred_routine();

  // The interrupt lock: raises to device level.
  void acquire_lock();
  void release_lock();

  Device& device() const;

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zyn::kf
