#include "platform/kernel/queue.h"

#include <vector>

#include "platform/kernel/object_impl.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

nt::Status create_default_queue(Device& device, const QueueConfig& config, Queue*& queue) {
  require_at_most(Irql::Dispatch, "queue creation");
  queue = nullptr;
  if (device.impl().queue || take_injected_failure(FaultPoint::QueueCreate)) return nt::kInsufficientResources;
  device.impl().queue = std::make_unique<Queue>(std::make_unique<Queue::Impl>(device, config));
  queue = device.impl().queue.get();
  return nt::kSuccess;
}

Queue::Queue(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Queue::~Queue() = default;

Device& Queue::device() const { return impl_->device; }

void stop_queue(Device::Impl& device, std::uint32_t action) {
  if (!device.queue || !device.queue->impl().config.stop) return;
  std::vector<Request*> held;
  // Under the device lock no request is inside a synchronised dispatch
  // routine: each one has been completed or entered as held.
  device.synchronized([&] {
    std::lock_guard lock(device.mutex);
    for (const auto& [request, owned] : device.outstanding) held.push_back(request);
  });
  ActingFor acting(nullptr, &device);
  for (Request* request : held) {
    // A request completed meanwhile has left the set: it is not the driver's any more.
    {
      std::lock_guard lock(device.mutex);
      if (!device.outstanding.contains(request)) continue;
    }
    device.synchronized([&] { device.queue->impl().config.stop(*device.queue, *request, action); });
  }
}

}  // namespace zyn::kf
