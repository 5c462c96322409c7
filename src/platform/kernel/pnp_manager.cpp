/*
 * Moves one device at a time through its added, started, stopped, sleeping and removed states by
 * calling the driver's PnP and power callbacks in a fixed order. Each callback runs under
 * ActingFor, so whatever it allocates is charged to the device or the driver. Drivers and devices
 * are owned by kernel_state() lists, and the per-device state lives in Device::Impl behind its own
 * mutex. Devices are reference counted: removal marks a device Removed, and the object is
 * destroyed, with its leaks reported, only when its last reference is released.
 */
#include "platform/kernel/pnp_manager.h"

#include <algorithm>

#include "platform/kernel/object_impl.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// Records every window of the bus together with its index under the kernel mutex. add_device calls
// this before the driver's add-device callback runs.
void add_bus_windows(BusDevice& bus) {
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  for (std::size_t i = 0; i < bus.window_count(); ++i) state.bus_windows.push_back(BusWindow{&bus, i, bus.window(i)});
}

// Drops every recorded window that belongs to this bus, whichever index it has.
void remove_bus_windows(BusDevice& bus) {
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  std::erase_if(state.bus_windows, [&](const BusWindow& window) { return window.bus == &bus; });
}

// A removed device whose last reference went: it goes, and its leaks are reported.
void destroy_device(Device& device) {
  Device::Impl& impl = device.impl();
  // The bus reference is kept here because the Impl is destroyed at owned.reset(), and
  // remove_bus_windows still needs the bus after that.
  BusDevice& bus = impl.bus;
  // The device is moved out of the list while the kernel mutex is held, so the teardown below can
  // run with no kernel lock held.
  std::unique_ptr<Device> owned;
  auto& state = kernel_state();
  {
    std::lock_guard lock(state.mutex);
    auto found = std::find_if(state.devices.begin(), state.devices.end(),
                              [&](const std::unique_ptr<Device>& entry) { return entry.get() == &device; });
    owned = std::move(*found);
    state.devices.erase(found);
  }
  {
    // Work items, the interrupt and the queue are released while acting for the device and before
    // report_leaks, so anything they free is no longer counted against the device.
    ActingFor acting(nullptr, &impl);
    owned->impl().work_items.clear();
    owned->impl().interrupt.reset();
    owned->impl().queue.reset();
  }
  state.report_leaks(impl);
  // This must come after report_leaks, because impl refers into the object that this call
  // destroys.
  owned.reset();
  remove_bus_windows(bus);
}

Device::Impl& impl_of(Device& device) { return device.impl(); }

void set_state(Device::Impl& device, DeviceState state) {
  std::lock_guard lock(device.mutex);
  device.state = state;
}

DeviceState state_of(Device::Impl& device) {
  std::lock_guard lock(device.mutex);
  return device.state;
}

// Leaves the working state: queue stopped, interrupt disconnected, D0 exit.
void power_down(Device::Impl& device, std::uint32_t action, PowerState target) {
  stop_queue(device, action);
  disconnect_interrupt(device);
  // The queue is stopped and the interrupt disconnected before D0 exit, so the driver leaves the
  // working state with no request dispatch or interrupt racing it.
  if (device.pnp.d0_exit) device.pnp.d0_exit(*device.self, target);
}

void release_hardware(Device::Impl& device) {
  if (device.pnp.release_hardware) device.pnp.release_hardware(*device.self, device.resources.translated);
}

}  // namespace

DeviceReference::DeviceReference(Device& device) : device_(&device) {
  std::lock_guard lock(device.impl().mutex);
  ++device.impl().references;
}

// The self-check stops a self-move from releasing the device this object still holds. Otherwise
// the current reference is dropped before the other one is taken over.
DeviceReference& DeviceReference::operator=(DeviceReference&& other) noexcept {
  if (this != &other) {
    reset();
    device_ = std::exchange(other.device_, nullptr);
  }
  return *this;
}

void DeviceReference::reset() {
  // device_ is cleared before the release, so a second reset, or the destructor after a reset,
  // releases nothing.
  if (Device* device = std::exchange(device_, nullptr)) release_device(*device);
}

void release_device(Device& device) {
  bool last = false;
  {
    std::lock_guard lock(device.impl().mutex);
    // Only the caller that takes the count to zero destroys the device. The destruction runs after
    // the lock is released because destroy_device frees the Impl that owns this mutex.
    last = --device.impl().references == 0;
  }
  if (last) destroy_device(device);
}

nt::Status PnpManager::load_driver(DriverEntry entry, std::u16string_view registry_path, Driver*& driver) {
  require_passive("driver load");
  driver = nullptr;
  auto owned = std::make_unique<Driver>(std::make_unique<Driver::Impl>(std::u16string(registry_path)));
  Driver* raw = owned.get();
  {
    auto& state = kernel_state();
    std::lock_guard lock(state.mutex);
    state.drivers.push_back(std::move(owned));
  }
  nt::Status status;
  {
    ActingFor acting(nullptr, &raw->impl());
    status = entry(*raw, registry_path);
  }
  // An entry that returns success without having created the driver still counts as a failure and
  // unloads it.
  if (nt::is_success(status) && !raw->impl().created) status = nt::kUnsuccessful;
  if (!nt::is_success(status)) {
    unload_driver(*raw);
    return status;
  }
  driver = raw;
  return nt::kSuccess;
}

void PnpManager::unload_driver(Driver& driver) {
  require_passive("driver unload");
  auto& state = kernel_state();
  std::unique_ptr<Driver> owned;
  {
    std::lock_guard lock(state.mutex);
    auto found = std::find_if(state.drivers.begin(), state.drivers.end(),
                              [&](const std::unique_ptr<Driver>& entry) { return entry.get() == &driver; });
    // A driver that is not in the list, for example one that is already unloaded, is ignored.
    if (found == state.drivers.end()) return;
    owned = std::move(*found);
    state.drivers.erase(found);
  }
  state.report_leaks(owned->impl());
}

nt::Status PnpManager::add_device(Driver& driver, BusDevice& bus, Device*& device) {
  // The bus device's raw and translated lists are copied into a new DeviceResources.
  return add_device(driver, bus, DeviceResources{ResourceList(bus.raw_resources()),
                                                 ResourceList(bus.translated_resources())},
                    device);
}

nt::Status PnpManager::add_device(Driver& driver, BusDevice& bus, DeviceResources resources, Device*& device) {
  require_passive("device add");
  device = nullptr;
  auto init_impl = std::make_unique<DeviceInit::Impl>();
  init_impl->driver = &driver;
  init_impl->bus = &bus;
  init_impl->resources = std::move(resources);
  DeviceInit init(std::move(init_impl));
  // The windows are recorded before the callback. If a device exists on failure, remove_device
  // takes them away when that device is destroyed; if no device exists, they are removed here.
  add_bus_windows(bus);
  nt::Status status = nt::kUnsuccessful;
  if (driver.impl().config.add_device) {
    ActingFor acting(nullptr, &driver.impl());
    status = driver.impl().config.add_device(driver, init);
  }
  Device* created = init.impl().created;
  // A callback that returns success without creating a device is treated as kUnsuccessful.
  if (nt::is_success(status) && created == nullptr) status = nt::kUnsuccessful;
  if (!nt::is_success(status)) {
    if (created != nullptr) {
      remove_device(*created);
    } else {
      remove_bus_windows(bus);
    }
    return status;
  }
  device = created;
  return nt::kSuccess;
}

nt::Status PnpManager::start_device(Device& device) {
  require_passive("device start");
  Device::Impl& impl = impl_of(device);
  const DeviceState state = state_of(impl);
  // Only an Added or Stopped device can start. For example, starting a device that is already
  // Started returns kInvalidDeviceState without calling anything.
  if (state != DeviceState::Added && state != DeviceState::Stopped) return nt::kInvalidDeviceState;
  ActingFor acting(nullptr, &impl);
  nt::Status status = nt::kSuccess;
  if (impl.pnp.prepare_hardware) {
    status = impl.pnp.prepare_hardware(device, impl.resources.raw, impl.resources.translated);
    if (!nt::is_success(status)) return status;
  }
  if (impl.pnp.d0_entry) {
    status = impl.pnp.d0_entry(device, PowerState::Off);
    if (!nt::is_success(status)) {
      // If D0 entry fails, the hardware that prepare_hardware took is given back, and the state
      // stays Added or Stopped.
      release_hardware(impl);
      return status;
    }
  }
  // The interrupt is connected only after D0 entry succeeds, and the state becomes Started before
  // the interfaces are enabled.
  connect_interrupt(impl);
  set_state(impl, DeviceState::Started);
  set_interfaces_enabled(impl, true);
  return nt::kSuccess;
}

void PnpManager::stop_device(Device& device) {
  require_passive("device stop");
  Device::Impl& impl = impl_of(device);
  const DeviceState state = state_of(impl);
  // A Sleeping device has already been through D0 exit and lost its interrupt, so only its queue
  // is stopped. In both cases the hardware is released.
  if (state != DeviceState::Started && state != DeviceState::Sleeping) return;
  set_interfaces_enabled(impl, false);
  set_state(impl, DeviceState::Stopped);
  ActingFor acting(nullptr, &impl);
  if (state == DeviceState::Started) {
    power_down(impl, stop_action::kSuspend, PowerState::Off);
  } else {
    stop_queue(impl, stop_action::kSuspend);
  }
  release_hardware(impl);
}

void PnpManager::sleep_device(Device& device) {
  require_passive("device sleep");
  Device::Impl& impl = impl_of(device);
  // Only a Started device sleeps. Its interfaces stay enabled, and wake_device does not touch
  // them.
  if (state_of(impl) != DeviceState::Started) return;
  set_state(impl, DeviceState::Sleeping);
  ActingFor acting(nullptr, &impl);
  power_down(impl, stop_action::kSuspend, PowerState::Sleeping);
}

nt::Status PnpManager::wake_device(Device& device) {
  require_passive("device wake");
  Device::Impl& impl = impl_of(device);
  if (state_of(impl) != DeviceState::Sleeping) return nt::kInvalidDeviceState;
  ActingFor acting(nullptr, &impl);
  if (impl.pnp.d0_entry) {
    // If D0 entry fails, the device stays Sleeping.
    const nt::Status status = impl.pnp.d0_entry(device, PowerState::Sleeping);
    if (!nt::is_success(status)) return status;
  }
  connect_interrupt(impl);
  set_state(impl, DeviceState::Started);
  return nt::kSuccess;
}

void PnpManager::surprise_remove(Device& device) { remove_device(device); }

void PnpManager::remove_device(Device& device) {
  require_passive("device removal");
  Device::Impl& impl = impl_of(device);
  const DeviceState state = state_of(impl);
  // A second removal of the same device does nothing, because the state is already Removed.
  if (state == DeviceState::Removed) return;
  set_interfaces_enabled(impl, false);
  set_state(impl, DeviceState::Removed);
  {
    // The hold keeps the count above zero while the cleanup callback runs. The release_device
    // after the block drops one more reference, and if that was the last one, the device is
    // destroyed.
    DeviceReference hold(device);
    ActingFor acting(nullptr, &impl);
    if (state == DeviceState::Started) {
      power_down(impl, stop_action::kPurge, PowerState::Off);
    } else {
      stop_queue(impl, stop_action::kPurge);
    }
    // An Added or Stopped device holds no prepared hardware, so release_hardware is skipped for
    // it.
    if (state == DeviceState::Started || state == DeviceState::Sleeping) release_hardware(impl);
    if (impl.cleanup) impl.cleanup(device);
  }
  release_device(device);
}

bool PnpManager::is_started(const Device& device) const { return state_of(device.impl()) == DeviceState::Started; }

std::vector<Device*> PnpManager::devices() const {
  auto& state = kernel_state();
  std::lock_guard lock(state.mutex);
  std::vector<Device*> list;
  // The list is a copy of the pointers taken under the kernel mutex, and it includes removed
  // devices that have not yet been destroyed.
  for (const auto& device : state.devices) list.push_back(device.get());
  return list;
}

}  // namespace zyn::kf
