/*
 * Brings the board up and down for the PnP and power callbacks. prepare_hardware maps the windows,
 * then finds the interrupt level and reads the board identity into the extension and the shared
 * block. It then assigns a device number, records a nonzero board ID and seeds the shared
 * defaults. For a new board it publishes the values; for a known one it loads the stored settings.
 * HardwareReady, which other paths test before touching the windows, is set only after all of
 * this. It is cleared under the interrupt lock on release. d0_entry restores the DO ports only on
 * a return from Off with InitOnLoad set.
 */
#include "wnt_sys/hardware.h"

#include <algorithm>

#include "common/board_registers.h"
#include "common/counter_property_arrays.h"
#include "wnt_sys/board_id_table.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/device_number.h"
#include "wnt_sys/map_entry.h"
#include "wnt_sys/object_lock.h"
#include "wnt_sys/stored_settings.h"
#include "wnt_sys/window_identification.h"

namespace zyn::sys {
namespace {

namespace ident = board_regs::ident;
namespace io = board_regs::io;

// Published to the shared block as FwChunkSize at the end of bring-up.
constexpr std::uint16_t kFirmwareChunkSize = 4096;

// Takes the first interrupt descriptor in the raw list and stops at a null descriptor. Without one
// the result is a configuration error, and prepare_hardware then unmaps the windows.
nt::Status find_interrupt(DEVICE_EXTENSION& extension, const kf::ResourceList& raw) {
  for (std::size_t i = 0; i < raw.count(); ++i) {
    const kf::ResourceDescriptor* descriptor = raw.descriptor(i);
    if (descriptor == nullptr) break;
    if (descriptor->type == kf::ResourceType::Interrupt) {
      extension.Identity.Interrupt = descriptor->level;
      extension.Shared->Interrupt = descriptor->level;
      return nt::kSuccess;
    }
  }
  return nt::kDeviceConfigurationError;
}

void read_identity(DEVICE_EXTENSION& extension) {
  void* identification = extension.Windows[board_regs::kIdentificationWindow].Va;
  extension.Identity.BoardID = kf::read_register_u8(identification, ident::kSwitch) & ident::kSwitchMask;
  extension.Shared->BoardID = extension.Identity.BoardID;
  extension.Shared->HwInfo = kf::read_register_u32(identification, ident::kHardwareInfo) & ident::kHardwareInfoMask;
  extension.Shared->FirmwareVersion = kf::read_register_u32(identification, ident::kFirmwareVersion);
}

void read_init_on_load(DEVICE_EXTENSION& extension) {
  const std::uint8_t power_up = kf::read_register_u8(extension.Windows[board_regs::kIoWindow].Va, io::kPowerUp);
  // InitOnLoad is 1 when the power-up register's outputs-kept bit is clear, and 0 when that bit is
  // set.
  extension.Identity.InitOnLoad = (power_up & io::kPowerUpOutputsKept) == 0 ? 1 : 0;
  extension.Shared->InitOnLoad = extension.Identity.InitOnLoad;
}

void write_bring_up_defaults(DEVICE_EXTENSION& extension) {
  DEVICE_SHARED_DATA& block = *extension.Shared;
  // The first DiintChannelCount edge settings become 1. Each counter property array gets
  // bring_up_value(n) for its index n.
  std::fill_n(block.DiintTrigEdge.begin(), extension.Model.DiintChannelCount, std::uint8_t{1});
  for (const CounterProperty& property : kCounterProperties) {
    CounterPropertyArray& values = counter_property_array(block, property);
    for (std::size_t n = 0; n < values.size(); ++n) values[n] = property.bring_up_value(n);
  }
}

// Everything after the windows are mapped; on failure the caller unmaps them.
nt::Status bring_up_mapped_board(kf::Device& device, DEVICE_EXTENSION& extension, const kf::ResourceList& raw) {
  nt::Status status = find_interrupt(extension, raw);
  if (!nt::is_success(status)) return status;
  read_identity(extension);

  const BoardIdentity& identity = extension.Identity;
  std::int32_t number = kDeviceNumberUnassigned;
  bool is_new = false;
  // is_new decides below whether the board's values are published or its stored settings loaded.
  status = assign_device_number({kProductId, identity.BoardID, identity.BusNumber, identity.SlotNumber}, number,
                                is_new);
  if (!nt::is_success(status)) return status;
  extension.Identity.DeviceNumber = number;
  extension.Shared->DeviceNumber = number;

  // A board ID of 0 is never entered in the board ID table, and release removes it by the same
  // key.
  if (identity.BoardID != 0) {
    status = board_id_table().add(kProductId, identity.BoardID, number);
    if (!nt::is_success(status)) return status;
  }

  read_init_on_load(extension);
  write_bring_up_defaults(extension);
  // Registry failures leave the block with its defaults; they never stop the board.
  if (is_new) {
    publish_new_board(extension, device.driver().registry_path());
  } else {
    load_stored_settings(extension);
    update_identity_values(extension);
  }
  // Everything in the shared block is filled before HardwareReady is set, and the map entry is
  // published only after that.
  extension.Shared->FwChunkSize = kFirmwareChunkSize;
  extension.HardwareReady = 1;
  publish_map_entry(number, device);
  return nt::kSuccess;
}

}  // namespace

nt::Status prepare_hardware(kf::Device& device, const kf::ResourceList& raw, const kf::ResourceList& translated) {
  DEVICE_EXTENSION& extension = device_extension(device);
  // A repeated prepare on a ready board maps nothing again.
  if (extension.HardwareReady == 1) return nt::kSuccess;
  nt::Status status = identify_windows(extension, translated);
  if (!nt::is_success(status)) return status;
  status = bring_up_mapped_board(device, extension, raw);
  // A failure in identify_windows returns before this point, so only a failure after mapping
  // unmaps here.
  if (!nt::is_success(status)) unmap_windows(extension);
  return status;
}

nt::Status release_hardware(kf::Device& device, const kf::ResourceList&) {
  DEVICE_EXTENSION& extension = device_extension(device);
  if (extension.HardwareReady == 1) {
    // The board ID is removed before the flag is cleared.
    board_id_table().remove(kProductId, extension.Identity.BoardID);
    // A close that quiets the board does so under the interrupt lock after
    // checking HardwareReady, so once this store is made under the same lock
    // no close touches the windows any more.
    ObjectLock lock(*extension.InterruptObject);
    extension.HardwareReady = 0;
  }
  // Runs whether or not the board ever became ready.
  unmap_windows(extension);
  return nt::kSuccess;
}

nt::Status d0_entry(kf::Device& device, kf::PowerState previous) {
  DEVICE_EXTENSION& extension = device_extension(device);
  // Any other transition, or InitOnLoad 0, leaves the outputs as the board has them.
  if (previous != kf::PowerState::Off || extension.Identity.InitOnLoad == 0) return nt::kSuccess;
  void* io_window = extension.Windows[board_regs::kIoWindow].Va;
  // One byte per DO port, from DoPortState, at DoRegOffset + p.
  for (std::uint32_t p = 0; p < extension.Model.DoPortCount; ++p)
    kf::write_register_u8(io_window, extension.Model.DoRegOffset + p, extension.Shared->DoPortState[p]);
  return nt::kSuccess;
}

// Nothing is saved on leaving D0, because d0_entry rewrites from the shared block.
nt::Status d0_exit(kf::Device&, kf::PowerState) { return nt::kSuccess; }

}  // namespace zyn::sys
