/*
 * Gives each device at most one interrupt object, which the device's Impl owns and which points
 * back to itself through Impl::self. Connecting registers the interrupt with the kernel's
 * interrupt manager, marks it connected, attaches it to the bus and calls the enable callback
 * under the interrupt lock. Disconnecting undoes these steps in reverse order. Line changes from
 * the bus reach the kernel only while the interrupt is connected.
 */
#include "platform/kernel/interrupt.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/object_impl.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

// The out pointer is cleared first. A device that already has an interrupt, or an injected fault,
// gives kInsufficientResources.
nt::Status create_interrupt(Device& device, const InterruptConfig& config, Interrupt*& interrupt) {
  require_passive("interrupt creation");
  interrupt = nullptr;
  if (device.impl().interrupt || take_injected_failure(FaultPoint::InterruptCreate)) {
    return nt::kInsufficientResources;
  }
  auto impl = std::make_unique<Interrupt::Impl>(device, config);
  // The raw pointer survives the move of impl into the Interrupt, so self can be set once the
  // owning object exists.
  Interrupt::Impl* raw = impl.get();
  device.impl().interrupt = std::make_unique<Interrupt>(std::move(impl));
  raw->self = device.impl().interrupt.get();
  interrupt = raw->self;
  return nt::kSuccess;
}

Interrupt::Interrupt(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Interrupt::~Interrupt() = default;

bool Interrupt::queue_deferred_routine() {
  // The exchange lets only the first caller queue the routine until the flag is cleared again.
  if (impl_->deferred_queued.exchange(true)) return false;
  Kernel::current().interrupts().deferred_routine_queued(*this);
  return true;
}

void Interrupt::acquire_lock() { impl_->lock.acquire(); }
void Interrupt::release_lock() { impl_->lock.release(); }
Device& Interrupt::device() const { return impl_->device; }

void Interrupt::Impl::line_changed(bool asserted) {
  if (connected.load()) Kernel::current().interrupts().line_changed(*self, asserted);
}

void connect_interrupt(Device::Impl& device) {
  if (!device.interrupt) return;
  Interrupt& interrupt = *device.interrupt;
  Interrupt::Impl& impl = interrupt.impl();
  // Registration and the connected flag come before the bus attachment, so a line change from the
  // bus is not dropped by the check in line_changed.
  Kernel::current().interrupts().connect(interrupt);
  impl.connected.store(true);
  device.bus.connect_interrupt(&impl);
  if (impl.config.enable) {
    LockGuard guard(impl.lock);
    impl.config.enable(interrupt, *device.self);
  }
  // Replays a line that was already asserted before attachment, since that edge would otherwise
  // never be reported.
  if (device.bus.interrupt_asserted()) impl.line_changed(true);
}

void disconnect_interrupt(Device::Impl& device) {
  if (!device.interrupt) return;
  Interrupt& interrupt = *device.interrupt;
  Interrupt::Impl& impl = interrupt.impl();
  // Calling disconnect on an interrupt that is not connected does nothing.
  if (!impl.connected.load()) return;
  if (impl.config.disable) {
    LockGuard guard(impl.lock);
    impl.config.disable(interrupt, *device.self);
  }
  device.bus.connect_interrupt(nullptr);
  impl.connected.store(false);
  Kernel::current().interrupts().disconnect(interrupt);
  // Clearing the flag lets a later connection queue the deferred routine again.
  impl.deferred_queued.store(false);
}

}  // namespace zyn::kf
