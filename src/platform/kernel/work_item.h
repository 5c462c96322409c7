#pragma once
// Work items: a routine run later at passive level on a system worker, with a
// typed context and a parent device. A work item is deleted with its parent or
// by destroy(), which may be called from its own routine.
#include <functional>
#include <memory>

#include "platform/kernel/context.h"
#include "platform/nt_status.h"

namespace zyn::kf {

class Device;
class WorkItem;

struct WorkItemConfig {
  std::function<void(WorkItem&)> routine;
  // Run the routine under the parent device's lock.
  bool automatic_serialization = false;
};

// Any level up to dispatch. kInsufficientResources when none can be made.
nt::Status create_work_item(Device& parent, const WorkItemConfig& config, const ContextType& context,
                            WorkItem*& item);

class WorkItem {
 public:
  class Impl;  // framework side
  explicit WorkItem(std::unique_ptr<Impl> impl);
  ~WorkItem();
  WorkItem(const WorkItem&) = delete;
  WorkItem& operator=(const WorkItem&) = delete;

  template <class T>
  T& context() {
    return context_storage().get<T>();
  }

  // Queues the routine (once: enqueueing a queued item does nothing).
  void enqueue();
  Device& parent() const;
  // Deletes the work item; from its own routine, once the routine returns.
  void destroy();

  Impl& impl() const { return *impl_; }

 private:
  Context& context_storage();

  std::unique_ptr<Impl> impl_;
};

}  // namespace zyn::kf
