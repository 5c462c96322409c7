#pragma once
// Device objects. The add-device callback configures a DeviceInit (PnP and
// power callbacks, device and I/O type, file-object settings) and creates the
// device from it with a typed context, a cleanup callback and a
// synchronisation scope.
//
// With synchronisation scope Device, the device has one framework lock (a spin
// lock): the default queue's callbacks and the interrupt's deferred routine
// (when automatically serialised) run one at a time under it, at dispatch
// level. Drivers take the same lock with acquire_lock()/release_lock() where
// their own callbacks (file create and close) touch state those callbacks share.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/interface_guid.h"
#include "platform/kernel/context.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/resource_list.h"
#include "platform/nt_status.h"

namespace zyn::kf {

class Device;
class Driver;
class Interrupt;
class Queue;

enum class PowerState {
  Working,   // the device is on
  Sleeping,  // a low-power state it returns from
  Off,       // the final off state: before the first power-up after a start, after a stop
};

// PnP and power callbacks, all called at passive level, one at a time per device.
struct PnpPowerCallbacks {
  std::function<nt::Status(Device&, const ResourceList& raw, const ResourceList& translated)> prepare_hardware;
  std::function<nt::Status(Device&, const ResourceList& translated)> release_hardware;
  std::function<nt::Status(Device&, PowerState previous)> d0_entry;
  std::function<nt::Status(Device&, PowerState target)> d0_exit;
};

enum class IoType {
  Buffered,
  Direct,
};

enum class SynchronizationScope {
  None,
  Device,
};

// The settings of a device before it exists; handed to add-device.
class DeviceInit {
 public:
  class Impl;  // framework side
  explicit DeviceInit(std::unique_ptr<Impl> impl);
  ~DeviceInit();
  DeviceInit(const DeviceInit&) = delete;
  DeviceInit& operator=(const DeviceInit&) = delete;

  void set_pnp_power_callbacks(PnpPowerCallbacks callbacks);
  void set_power_pageable();
  void set_io_type(IoType type);
  void set_device_type(std::uint32_t type);
  void set_file_object_config(FileObjectConfig config);

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct DeviceConfig {
  ContextType context;
  // Called at passive level when the device is removed.
  std::function<void(Device&)> cleanup;
  SynchronizationScope synchronization = SynchronizationScope::None;
};

// Creates the device; the DeviceInit is consumed. kInsufficientResources when
// the system has no room for it.
nt::Status create_device(DeviceInit& init, const DeviceConfig& config, Device*& device);

enum class DeviceProperty {
  BusNumber,            // u32: the number of the bus the device sits on
  Address,              // u32: slot (device number) << 16 | function
  LocationInformation,  // text: where the device sits on its bus, UTF-16 with its terminating zero
};

class Device {
 public:
  class Impl;  // framework side
  explicit Device(std::unique_ptr<Impl> impl);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  template <class T>
  T& context() {
    return context_storage().get<T>();
  }

  Driver& driver() const;
  std::uint32_t device_type() const;
  IoType io_type() const;

  // The device's framework lock (synchronisation scope Device): raises to dispatch.
  void acquire_lock();
  void release_lock();

  // Device interfaces. The link name has the form
  // "\??\PCI#<domain:bus:slot.function>#{class guid}[\reference]". The framework
  // enables the device's interfaces when the device starts and disables them
  // when it stops or goes away; set_interface_state changes that in between.
  nt::Status create_interface(const Guid& class_guid, std::u16string_view reference = {});
  void set_interface_state(const Guid& class_guid, std::u16string_view reference, bool enabled);
  // kObjectNameNotFound when the device has no such interface.
  nt::Status retrieve_interface_link(const Guid& class_guid, std::u16string_view reference,
                                     std::u16string& link) const;

  // Copies a property into buffer and reports its length; kBufferTooSmall (with
  // the length reported) when the buffer is shorter. Passive level only.
  nt::Status query_property(DeviceProperty property, std::span<std::byte> buffer,
                            std::uint32_t& result_length) const;
  // A u32 property (bus number, address).
  nt::Status query_property(DeviceProperty property, std::uint32_t& value) const;

  Impl& impl() const { return *impl_; }

 private:
  Context& context_storage();

  std::unique_ptr<Impl> impl_;
};

}  // namespace zyn::kf
