/*
 * Finds a present board's device number by reading it from the device block that the driver
 * shares. The board's interface path is found from its instance identifier and opened for reading.
 * The shared-block address is then asked for, and DeviceNumber is read from it; any step that
 * fails gives -1.
 */
#include "wnt_dll/device_number_lookup.h"

#include <memory>
#include <string>

#include "common/interface_guid.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "wnt_dll/kernel_channel.h"

namespace zyn::dll {

namespace {

constexpr std::int32_t kNoDeviceNumber = -1;

// Each char becomes one UTF-16 unit unchanged.
std::u16string widen(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::int32_t device_number_of(const user::DeviceInfoSet& set, const user::DeviceInfoData& device) {
  std::string instance_id;
  if (set.instance_id(device, instance_id) != 0 || instance_id.empty()) return kNoDeviceNumber;
  // Only the first interface path of the driver's class is opened.
  const std::vector<std::string> paths = set.interface_paths(kDeviceInterfaceGuidText, instance_id);
  if (paths.empty()) return kNoDeviceNumber;

  std::unique_ptr<user::DeviceFile> file;
  if (user::DeviceFile::open(widen(paths.front()), user::kGenericRead, user::kShareRead | user::kShareWrite, file) != 0)
    return kNoDeviceNumber;
  SharedBlockAddress shared{};
  std::uint32_t returned = 0;
  // A zero address counts as failure even when the request itself succeeds.
  if (send_request(*file, IOCTL_GET_SHARED_BLOCK, {}, writable_bytes_of(shared), returned) != ResultOk ||
      shared.Address == 0)
    return kNoDeviceNumber;
  // The block stays mapped while the handle is open; closing it ends the mapping.
  return reinterpret_cast<const DEVICE_SHARED_DATA*>(shared.Address)->DeviceNumber;
}

}  // namespace zyn::dll
