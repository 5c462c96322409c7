#pragma once
// Framework-internal: the framework side of the driver's objects.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/device.h"
#include "platform/kernel/driver.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/interrupt.h"
#include "platform/kernel/io_manager.h"
#include "platform/kernel/kernel_state.h"
#include "platform/kernel/pnp_manager.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/request.h"
#include "platform/kernel/spin_lock.h"
#include "platform/kernel/verifier.h"
#include "platform/kernel/work_item.h"

namespace zyn::kf {

class Driver::Impl : public ResourceOwner {
 public:
  explicit Impl(std::u16string registry_path);

  std::u16string registry_path;
  DriverConfig config;
  bool created = false;
};

class DeviceInit::Impl {
 public:
  Driver* driver = nullptr;
  BusDevice* bus = nullptr;
  DeviceResources resources;
  PnpPowerCallbacks pnp;
  bool power_pageable = false;
  IoType io_type = IoType::Buffered;
  std::uint32_t device_type = 0;
  FileObjectConfig file_objects;
  Device* created = nullptr;
};

enum class DeviceState {
  Added,
  Started,
  Sleeping,
  Stopped,
  Removed,
};

struct DeviceInterface {
  Guid class_guid{};
  std::u16string reference;
  std::u16string link;
  bool enabled = false;
};

// The interrupt lock: a spin lock at device level.
class InterruptLock : public SpinLock {
 public:
  void acquire() {
    require_at_most(Irql::Device, "interrupt lock acquire");
    acquire_at(Irql::Device);
  }
};

class Device::Impl : public ResourceOwner {
 public:
  Impl(DeviceInit::Impl& init, const DeviceConfig& config);

  Driver& driver;
  BusDevice& bus;
  DeviceResources resources;
  PnpPowerCallbacks pnp;
  IoType io_type;
  std::uint32_t device_type;
  FileObjectConfig file_objects;
  std::function<void(Device&)> cleanup;
  SynchronizationScope synchronization;
  Context context;
  SpinLock lock;
  Device* self = nullptr;

  std::unique_ptr<Queue> queue;
  std::unique_ptr<Interrupt> interrupt;

  // Written under the mutex; read without it on the request path.
  std::atomic<DeviceState> state{DeviceState::Added};
  std::mutex mutex;  // guards the members below
  std::vector<DeviceInterface> interfaces;
  std::map<WorkItem*, std::unique_ptr<WorkItem>> work_items;
  // Requests the driver holds: delivered and not yet completed. A request the
  // framework allocated is owned here (its pointer); one its sender reuses is
  // entered with a null owner, and only once it left the dispatch routine
  // uncompleted.
  std::map<Request*, std::unique_ptr<Request>> outstanding;
  // The PnP manager's hold, files, outstanding requests, queued work items, threads.
  std::size_t references = 1;

  // Runs a framework call of the device on the calling thread with the device
  // lock held when the device synchronises its callbacks, else as it comes.
  template <class Call>
  void synchronized(Call&& call) {
    if (synchronization == SynchronizationScope::Device) {
      LockGuard guard(lock);
      call();
    } else {
      call();
    }
  }
};

// Keeps a device object in existence; the last reference of a removed device
// destroys it and reports what it leaked.
class DeviceReference {
 public:
  DeviceReference() = default;
  explicit DeviceReference(Device& device);
  ~DeviceReference() { reset(); }
  DeviceReference(DeviceReference&& other) noexcept : device_(std::exchange(other.device_, nullptr)) {}
  DeviceReference& operator=(DeviceReference&& other) noexcept;
  DeviceReference(const DeviceReference&) = delete;
  DeviceReference& operator=(const DeviceReference&) = delete;
  void reset();
  Device* get() const { return device_; }

 private:
  Device* device_ = nullptr;
};

// Drops a reference taken without a DeviceReference (the PnP manager's own).
void release_device(Device& device);

class FileObject::Impl {
 public:
  Impl(Device& device, Process& process, AccessMask granted);

  Device& device;
  Process& process;
  AccessMask granted;
  Context context;
  DeviceReference reference;
  std::weak_ptr<FileObject> self;  // what requests reference the file object by
  std::atomic<bool> open{false};   // the create succeeded

  // Rundown protection, without a lock: bit 0 says the handle was closed, the
  // bits above count the requests inside the driver's dispatch routine on this
  // file. Once the handle is closed no request enters, and the close callback
  // waits until the last one has left.
  static constexpr std::uint32_t kClosed = 1;
  static constexpr std::uint32_t kOneDispatching = 2;
  std::atomic<std::uint32_t> rundown{0};
};

// Runs the driver's close callback for an open file, once, after every request
// dispatched on it has left the driver's dispatch routine.
void close_file_object(FileObject& file);

class Request::Impl {
 public:
  RequestType type = RequestType::DeviceControl;
  FileHandle file;
  DeviceReference device;
  CreateParameters create;
  DeviceControlParameters control;
  std::vector<std::byte> system_buffer;
  std::atomic<std::uint64_t> information{0};
  std::atomic<bool> completed{false};
  nt::Status status = nt::kPending;
  bool delivered_to_queue = false;
  bool completion_deferred = false;
  // The sender keeps the request and reuses it: the framework lets go of it
  // before calling the completion handler and never touches it afterwards.
  bool reused = false;
  CompletionHandler on_completion;
  Request* self = nullptr;
};

// Hands a completed request's result to its handler and lets go of it.
void deliver_completion(Request& request);

class Queue::Impl {
 public:
  Impl(Device& owner, QueueConfig callbacks) : device(owner), config(std::move(callbacks)) {}
  Device& device;
  QueueConfig config;
};

class Interrupt::Impl : public InterruptLine {
 public:
  Impl(Device& owner, InterruptConfig callbacks) : device(owner), config(std::move(callbacks)) {}
  void line_changed(bool asserted) override;

  Device& device;
  InterruptConfig config;
  InterruptLock lock;
  Interrupt* self = nullptr;
  std::atomic<bool> deferred_queued{false};
  std::atomic<bool> connected{false};
};

class WorkItem::Impl {
 public:
  Impl(Device& owner, WorkItemConfig callbacks, const ContextType& context_type)
      : parent(owner), config(std::move(callbacks)), context(context_type) {}

  Device& parent;
  WorkItemConfig config;
  Context context;
  WorkItem* self = nullptr;
  // Guarded by the parent's mutex.
  bool queued = false;
  bool running = false;
  bool destroy_requested = false;
};

// Device life steps shared by the PnP manager and the I/O manager.
void connect_interrupt(Device::Impl& device);
void disconnect_interrupt(Device::Impl& device);
// Runs the queue's stop callback for every request the driver holds.
void stop_queue(Device::Impl& device, std::uint32_t action);
void set_interfaces_enabled(Device::Impl& device, bool enabled);
// The started device whose enabled interface has this link name (without its
// "\??\" prefix), or nullptr.
Device* find_interface(std::u16string_view name);

}  // namespace zyn::kf
