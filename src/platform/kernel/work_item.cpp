/*
 * Creates work items owned by their parent device's work_items map and runs their routines on the
 * kernel work queue. enqueue marks the item queued under the device mutex and queues a closure
 * that holds a device reference. run clears queued, sets running, calls the routine while acting
 * for the device, then deletes the item if destroy was requested in the meantime. destroy deletes
 * the item at once unless it is queued or running; in that case run deletes it later.
 */
#include "platform/kernel/work_item.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/object_impl.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// hold keeps the parent device in existence until the routine has returned.
void run(WorkItem& item, [[maybe_unused]] DeviceReference hold) {
  WorkItem::Impl& impl = item.impl();
  Device::Impl& device = impl.parent.impl();
  {
    std::lock_guard lock(device.mutex);
    // queued is cleared before the routine runs so the routine can enqueue the item again. running
    // makes a destroy called from inside the routine wait.
    impl.queued = false;
    impl.running = true;
  }
  {
    ActingFor acting(nullptr, &device);
    if (impl.config.automatic_serialization) {
      LockGuard guard(device.lock);
      impl.config.routine(item);
    } else {
      impl.config.routine(item);
    }
  }
  if (current_irql() != Irql::Passive) {
    report_violation(Violation::IrqlMismatch, "a work item routine returned above passive level");
  }
  // Deletion happens when run returns, after the lock below has been released.
  std::unique_ptr<WorkItem> doomed;
  {
    std::lock_guard lock(device.mutex);
    impl.running = false;
    // If the routine enqueued the item again, deletion waits for that later run.
    if (impl.destroy_requested && !impl.queued) {
      doomed = std::move(device.work_items[&item]);
      device.work_items.erase(&item);
    }
  }
}

}  // namespace

nt::Status create_work_item(Device& parent, const WorkItemConfig& config, const ContextType& context,
                            WorkItem*& item) {
  require_at_most(Irql::Dispatch, "work item creation");
  // Set to null first so the caller sees null on every failure path.
  item = nullptr;
  if (take_injected_failure(FaultPoint::WorkItemCreate)) return nt::kInsufficientResources;
  auto impl = std::make_unique<WorkItem::Impl>(parent, config, context);
  WorkItem::Impl* raw = impl.get();
  auto object = std::make_unique<WorkItem>(std::move(impl));
  raw->self = object.get();
  item = object.get();
  std::lock_guard lock(parent.impl().mutex);
  parent.impl().work_items.emplace(item, std::move(object));
  return nt::kSuccess;
}

WorkItem::WorkItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WorkItem::~WorkItem() = default;

Context& WorkItem::context_storage() { return impl_->context; }
Device& WorkItem::parent() const { return impl_->parent; }

void WorkItem::enqueue() {
  require_at_most(Irql::Dispatch, "work item enqueue");
  {
    std::lock_guard lock(impl_->parent.impl().mutex);
    if (impl_->queued) return;
    impl_->queued = true;
  }
  // The shared_ptr keeps the closure copyable, as std::function requires, while the single
  // reference is moved into run.
  Kernel::current().work_queue().queue(
      [this, hold = std::make_shared<DeviceReference>(impl_->parent)]() mutable { run(*this, std::move(*hold)); });
}

void WorkItem::destroy() {
  Device::Impl& device = impl_->parent.impl();
  // Declared before the lock guard so the item is deleted only after the device mutex has been
  // released.
  std::unique_ptr<WorkItem> doomed;
  std::lock_guard lock(device.mutex);
  impl_->destroy_requested = true;
  if (impl_->queued || impl_->running) return;
  doomed = std::move(device.work_items[this]);
  device.work_items.erase(this);
}

}  // namespace zyn::kf
