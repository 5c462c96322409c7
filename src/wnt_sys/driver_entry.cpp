/*
 * Registers the driver with the framework and builds the board's device. driver_entry creates the
 * framework driver with add_device as its add-device callback, then the board-id table. add_device
 * sets the PnP and power, I/O and file-object callbacks, creates the device with a
 * DEVICE_EXTENSION context under device-level synchronisation, registers the interface and hands
 * on to initialise_device. Each step returns the first failing status.
 */
#include "common/interface_guid.h"
#include "common/ioctl_codes.h"
#include "wnt_sys/board_id_table.h"
#include "wnt_sys/device_creation.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/driver.h"
#include "wnt_sys/file_context.h"
#include "wnt_sys/file_objects.h"
#include "wnt_sys/hardware.h"

namespace zyn::sys {

nt::Status driver_entry(kf::Driver& driver, std::u16string_view registry_path) {
  const nt::Status status = kf::create_driver(driver, registry_path, kf::DriverConfig{&add_device});
  if (!nt::is_success(status)) return status;
  return board_id_table().create();
}

nt::Status add_device(kf::Driver&, kf::DeviceInit& init) {
  init.set_pnp_power_callbacks({&prepare_hardware, &release_hardware, &d0_entry, &d0_exit});
  init.set_power_pageable();
  init.set_io_type(kf::IoType::Direct);
  init.set_device_type(kBoardDeviceType);
  init.set_file_object_config({&file_create, &file_close, kf::ContextType::of<FILE_CONTEXT>()});

  kf::Device* device = nullptr;
  nt::Status status = kf::create_device(
      init, {kf::ContextType::of<DEVICE_EXTENSION>(), &device_cleanup, kf::SynchronizationScope::Device}, device);
  if (!nt::is_success(status)) return status;

  DEVICE_EXTENSION& extension = device_extension(*device);
  // The extension keeps its device so code holding only the extension, such as the dispatcher's
  // registry requests, can reach it.
  extension.Device = device;
  status = device->create_interface(kDeviceInterfaceGuid);
  if (!nt::is_success(status)) return status;
  return initialise_device(extension);
}

}  // namespace zyn::sys
