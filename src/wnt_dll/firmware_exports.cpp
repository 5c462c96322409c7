// ZynFirmwareCheck and ZynFirmwareDownload: the firmware update of a device,
// exported by name for the settings dialog and for tools.
#include <optional>
#include <string>

#include "common/ioctl_codes.h"
#include "wnt_dll/device_object.h"
#include "wnt_dll/firmware_update.h"
#include "wnt_dll/handle_check.h"

using namespace zyn;
using namespace zyn::dll;

namespace {

FirmwareBoard board_of(const DeviceObject& device) {
  const DEVICE_SHARED_DATA& block = device.block();
  FirmwareBoard board;
  for (const char16_t c : block.ModelName) {
    if (c == 0) break;
    board.model_name.push_back(c);
  }
  board.firmware_version = block.FirmwareVersion;
  board.block_size = block.FwChunkSize;
  return board;
}

}  // namespace

extern "C" ZYN_API ZynResult ZynFirmwareCheck(ZynHandle handle, const char* path, ZynFirmwareCheckResult* result) {
  if (result == nullptr || (path == nullptr && handle == nullptr)) return ResultInvalidArgument;
  std::optional<FirmwareBoard> board;
  if (handle != nullptr) {
    DeviceObject* device = object_of_kind<DeviceObject>(handle, kKindDevice);
    if (device == nullptr) return ResultBadHandle;
    board = board_of(*device);
  }
  if (path == nullptr) {
    describe_board(*board, *result);
    return ResultOk;
  }
  check_firmware(path, board, *result);
  return ResultOk;
}

extern "C" ZYN_API ZynResult ZynFirmwareDownload(ZynHandle handle, const char* path,
                                                 const ZynFirmwareCheckResult* checked, ZynFirmwareProgressFn progress,
                                                 void* context, ZynFirmwareDownloadResult* result) {
  DeviceObject* device = object_of_kind<DeviceObject>(handle, kKindDevice);
  if (device == nullptr) return ResultBadHandle;
  if (path == nullptr || checked == nullptr || result == nullptr ||
      (checked->verdict != ZYN_FIRMWARE_NEWER && checked->verdict != ZYN_FIRMWARE_NOT_NEWER))
    return ResultInvalidArgument;
  const BlockSender send = [device](const FlashWriteBlockInput& block, std::uint32_t& accepted) {
    // Like every request that changes the board, a flash write needs the open with control access.
    if (!device->channel().has_control()) return ResultNoControlAccess;
    FlashWriteBlockOutput output{};
    std::uint32_t returned = 0;
    const ZynResult sent = device->channel().send(IOCTL_FLASH_WRITE_BLOCK,
                                                  {reinterpret_cast<const std::byte*>(&block), sizeof block},
                                                  {reinterpret_cast<std::byte*>(&output), sizeof output}, returned);
    accepted = returned >= sizeof output ? output.Accepted : 0;
    return sent;
  };
  // The file is checked again against this board: a verdict is the caller's
  // word, the file and the board are what the flash receives.
  ZynFirmwareCheckResult again{};
  check_firmware(path, board_of(*device), again);
  if (again.fingerprint == checked->fingerprint && again.verdict != ZYN_FIRMWARE_NEWER &&
      again.verdict != ZYN_FIRMWARE_NOT_NEWER) {
    refuse_download(again, *result);
    return ResultOk;
  }
  ProgressFn report;
  if (progress != nullptr)
    report = [progress, context](std::uint32_t sent, std::uint32_t blocks) { return progress(context, sent, blocks) != 0; };
  download_firmware(path, *checked, device->block().FwChunkSize, send, report, *result);
  return ResultOk;
}
