#pragma once
// The driver object. The system loads a driver by calling its entry with the
// driver object and the driver's registry path (its service key,
// "\REGISTRY\MACHINE\SYSTEM\CurrentControlSet\Services\<name>"); the entry
// creates the framework driver with its add-device callback.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/nt_status.h"

namespace zyn::kf {

class Driver;
class DeviceInit;

using DriverEntry = nt::Status (*)(Driver& driver, std::u16string_view registry_path);

struct DriverConfig {
  // Called at passive level, one board at a time, when the bus finds a board.
  std::function<nt::Status(Driver&, DeviceInit&)> add_device;
};

// Creates the framework driver on the driver object the entry received.
nt::Status create_driver(Driver& driver, std::u16string_view registry_path, const DriverConfig& config);

class Driver {
 public:
  class Impl;  // framework side
  explicit Driver(std::unique_ptr<Impl> impl);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  std::u16string_view registry_path() const;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zyn::kf
