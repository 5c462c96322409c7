/*
 * Creates device objects from a DeviceInit and hands their ownership to the kernel state's device
 * list. It then answers interface and property requests from the bus location. create_device
 * copies the init's settings into Device::Impl and makes the new device the owner of the current
 * thread's later allocations. Interfaces are kept as a list of (class guid, reference, link,
 * enabled) entries under the device's mutex, and set_interfaces_enabled flips all of them
 * together.
 */
#include "platform/kernel/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/object_impl.h"
#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

namespace {

// Copies each byte into its own char16_t, so only ASCII text converts unchanged.
std::u16string widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Masks the bus to 8 bits, the slot to 5 and the function to 3. For example, bus 3, slot 0x1C and
// function 1 give "0000:03:1c.1".
std::string location_name(const BusLocation& location) {
  char text[32];
  std::snprintf(text, sizeof text, "0000:%02x:%02x.%x", location.bus & 0xFFu, location.slot & 0x1Fu,
                location.function & 0x7u);
  return text;
}

std::string device_name(const BusLocation& location) { return "device at PCI " + location_name(location); }

// The braced lowercase form is 38 characters, which fits the 40-byte buffer with its terminator.
std::u16string guid_link_text(const Guid& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return widen(text);
}

}  // namespace

DeviceInit::DeviceInit(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DeviceInit::~DeviceInit() = default;

void DeviceInit::set_pnp_power_callbacks(PnpPowerCallbacks callbacks) { impl_->pnp = std::move(callbacks); }
void DeviceInit::set_power_pageable() { impl_->power_pageable = true; }
void DeviceInit::set_io_type(IoType type) { impl_->io_type = type; }
void DeviceInit::set_device_type(std::uint32_t type) { impl_->device_type = type; }
void DeviceInit::set_file_object_config(FileObjectConfig config) { impl_->file_objects = std::move(config); }

Device::Impl::Impl(DeviceInit::Impl& init, const DeviceConfig& config)
    : ResourceOwner(device_name(init.bus->location())),
      driver(*init.driver),
      bus(*init.bus),
      resources(init.resources),
      pnp(init.pnp),
      io_type(init.io_type),
      device_type(init.device_type),
      file_objects(init.file_objects),
      cleanup(config.cleanup),
      synchronization(config.synchronization),
      context(config.context) {}

// device is set to null first, so any failure leaves it null. A DeviceInit that has already
// produced a device is refused with the same status as an injected failure.
nt::Status create_device(DeviceInit& init, const DeviceConfig& config, Device*& device) {
  require_passive("device creation");
  device = nullptr;
  if (init.impl().created != nullptr || take_injected_failure(FaultPoint::DeviceCreate)) {
    return nt::kInsufficientResources;
  }
  auto impl = std::make_unique<Device::Impl>(init.impl(), config);
  // The raw pointer is taken before impl is moved into the Device, so the back-pointer and the
  // thread's owner can still be set.
  Device::Impl* raw = impl.get();
  auto object = std::make_unique<Device>(std::move(impl));
  raw->self = object.get();
  device = object.get();
  init.impl().created = device;
  {
    auto& state = kernel_state();
    std::lock_guard lock(state.mutex);
    state.devices.push_back(std::move(object));
  }
  // What add-device allocates from here on counts against the new device.
  this_thread_context().owner = raw;
  return nt::kSuccess;
}

Device::Device(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Device::~Device() = default;

Context& Device::context_storage() { return impl_->context; }
Driver& Device::driver() const { return impl_->driver; }
std::uint32_t Device::device_type() const { return impl_->device_type; }
IoType Device::io_type() const { return impl_->io_type; }

void Device::acquire_lock() { impl_->lock.acquire(); }
void Device::release_lock() { impl_->lock.release(); }

nt::Status Device::create_interface(const Guid& class_guid, std::u16string_view reference) {
  require_passive("device interface creation");
  if (take_injected_failure(FaultPoint::DeviceInterfaceCreate)) return nt::kInsufficientResources;
  std::u16string link = u"\\??\\PCI#" + widen(location_name(impl_->bus.location())) + u"#" + guid_link_text(class_guid);
  if (!reference.empty()) link += u"\\" + std::u16string(reference);
  std::lock_guard lock(impl_->mutex);
  for (const DeviceInterface& existing : impl_->interfaces) {
    if (existing.class_guid == class_guid && existing.reference == reference) return nt::kObjectNameCollision;
  }
  const bool enabled = impl_->state == DeviceState::Started || impl_->state == DeviceState::Sleeping;
  impl_->interfaces.push_back(DeviceInterface{class_guid, std::u16string(reference), std::move(link), enabled});
  return nt::kSuccess;
}

// Updates every matching entry. A pair with no entry is ignored without any status.
void Device::set_interface_state(const Guid& class_guid, std::u16string_view reference, bool enabled) {
  std::lock_guard lock(impl_->mutex);
  for (DeviceInterface& entry : impl_->interfaces) {
    if (entry.class_guid == class_guid && entry.reference == reference) entry.enabled = enabled;
  }
}

nt::Status Device::retrieve_interface_link(const Guid& class_guid, std::u16string_view reference,
                                           std::u16string& link) const {
  std::lock_guard lock(impl_->mutex);
  for (const DeviceInterface& entry : impl_->interfaces) {
    if (entry.class_guid == class_guid && entry.reference == reference) {
      link = entry.link;
      return nt::kSuccess;
    }
  }
  return nt::kObjectNameNotFound;
}

// The value is built first, and its length is always reported, even when the buffer is too small,
// so a caller can size a buffer and ask again.
nt::Status Device::query_property(DeviceProperty property, std::span<std::byte> buffer,
                                  std::uint32_t& result_length) const {
  require_passive("device property query");
  const BusLocation location = impl_->bus.location();
  std::vector<std::byte> value;
  auto put_u32 = [&value](std::uint32_t number) {
    value.resize(sizeof number);
    std::memcpy(value.data(), &number, sizeof number);
  };
  switch (property) {
    case DeviceProperty::BusNumber:
      put_u32(location.bus);
      break;
    case DeviceProperty::Address:
      // For example, slot 0x1C and function 1 give 0x001C0001.
      put_u32(location.slot << 16 | (location.function & 0xFFFFu));
      break;
    case DeviceProperty::LocationInformation: {
      std::u16string text = widen(location.location_text);
      // Includes the terminating zero, so the text "ab" takes 6 bytes.
      value.resize((text.size() + 1) * sizeof(char16_t));
      std::memcpy(value.data(), text.c_str(), value.size());
      break;
    }
  }
  result_length = static_cast<std::uint32_t>(value.size());
  if (buffer.size() < value.size()) return nt::kBufferTooSmall;
  std::copy(value.begin(), value.end(), buffer.begin());
  return nt::kSuccess;
}

// Uses the 4 bytes of value as the buffer and discards the length. A location text of more than
// one character needs over 4 bytes, so it returns kBufferTooSmall and leaves value unchanged.
nt::Status Device::query_property(DeviceProperty property, std::uint32_t& value) const {
  std::uint32_t length = 0;
  return query_property(property, std::as_writable_bytes(std::span(&value, 1)), length);
}

void set_interfaces_enabled(Device::Impl& device, bool enabled) {
  std::lock_guard lock(device.mutex);
  for (DeviceInterface& entry : device.interfaces) entry.enabled = enabled;
}

}  // namespace zyn::kf
