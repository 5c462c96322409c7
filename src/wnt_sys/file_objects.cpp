#include "wnt_sys/file_objects.h"


#include "common/board_registers.h"
#include "common/result_code.h"
#include "wnt_sys/counter_programming.h"
#include "wnt_sys/device_creation.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/file_context.h"
#include "wnt_sys/object_lock.h"
#include "wnt_sys/published_identity.h"
#include "wnt_sys/user_mapping.h"

namespace zyn::sys {
namespace {

namespace io = board_regs::io;

// The register windows a process gets, in the order of FILE_CONTEXT's slots.
constexpr std::array<std::size_t, kUserWindowCount> kUserWindows{board_regs::kIoWindow, board_regs::kClientWindow};

void unmap_windows_of(FILE_CONTEXT& context) {
  for (std::size_t slot = 0; slot < kUserWindowCount; ++slot)
    unmap_window(context.WindowMdl[slot], context.WindowUserVa[slot]);
}

// What an open may do through its mappings: only the control holder writes
// the block and the registers of windows 1 and 2; every other open reads them.
kf::UserAccess mapping_access(const FILE_CONTEXT& context) {
  return context.ControlAccess != 0 ? kf::UserAccess::ReadWrite : kf::UserAccess::ReadOnly;
}

nt::Status map_windows_into_caller(const DEVICE_EXTENSION& extension, FILE_CONTEXT& context) {
  for (std::size_t slot = 0; slot < kUserWindowCount; ++slot) {
    const RegisterWindow& window = extension.Windows[kUserWindows[slot]];
    const nt::Status status = map_window(window.Va, window.Length, mapping_access(context), context.WindowMdl[slot],
                                         context.WindowUserVa[slot]);
    if (!nt::is_success(status)) {
      unmap_windows_of(context);
      return status;
    }
  }
  return nt::kSuccess;
}

nt::Status map_shared_block_into_caller(const DEVICE_EXTENSION& extension, FILE_CONTEXT& context) {
  if (extension.SharedMdl == nullptr) return nt::kInsufficientResources;
  return kf::map_into_user(*extension.SharedMdl, kf::CacheType::Cached, mapping_access(context),
                           context.SharedUserVa);
}

// Clears the DI-interrupt enable of every DI port and resets every counter:
// what the control holder started does not outlive its handle. The device
// lock orders the reset with the counter requests, which run under it.
void quiet_board(DEVICE_EXTENSION& extension) {
  ObjectLock device_lock(*extension.Device);
  ObjectLock lock(*extension.InterruptObject);
  if (extension.HardwareReady != 1) return;
  void* io_window = extension.Windows[board_regs::kIoWindow].Va;
  const BoardModel& model = extension.Model;
  for (std::uint32_t p = 0; p < model.DiPortCount; ++p) {
    const std::uint32_t control = model.IntCtrlRegOffset + io::kIntBlockStride * p + io::kIntControl;
    const std::uint32_t value = kf::read_register_u32(io_window, control);
    kf::write_register_u32(io_window, control, value & ~io::kCtrlDiInterruptEnable);
  }
  for (std::uint32_t n = 0; n < model.CntrChannelCount; ++n) {
    reset_counter_block(io_window, n);
    extension.CounterRun[n] = {};
    extension.Shared->CntrState[n] = {};
  }
}

void complete_pending_flash_request(DEVICE_EXTENSION& extension) {
  if (kf::Request* pending = extension.PendingFlashRequest.exchange(nullptr)) pending->complete(nt::kSuccess);
}

void unmap_shared_block_from_caller(DEVICE_EXTENSION& extension, FILE_CONTEXT& context) {
  if (context.SharedUserVa == 0) return;
  kf::unmap_from_user(context.SharedUserVa, *extension.SharedMdl);
  context.SharedUserVa = 0;
  SharedBlockStorage unused;
  {
    ObjectLock lock(*extension.Device);
    --extension.SharedMappings;
    unused = take_unused_shared_block(extension);
  }
  free_shared_block(unused);
}

}  // namespace

void file_create(kf::Device& device, kf::Request& request, kf::FileObject& file) {
  DEVICE_EXTENSION& extension = device_extension(device);
  FILE_CONTEXT& context = file_context(file);
  const kf::AccessMask desired = request.create_parameters().desired_access;

  // The control-access check and the entry into OpenFileList are one step
  // under the device lock: the mappings that follow wait for the calling
  // process, and no open of another process waits behind them.
  bool control_taken = false;
  {
    ObjectLock lock(device);
    // Whatever an earlier open wrote over the identity, this one reads the board's own.
    publish_identity(extension);
    if ((desired & kf::kFileWriteAttributes) != 0) {
      control_taken = extension.OpenFileList.any_of([](const FILE_CONTEXT& open) { return open.ControlAccess != 0; });
      context.ControlAccess = control_taken ? 0 : 1;
    }
    if (!control_taken) extension.OpenFileList.insert_tail(context.Link);
  }
  if (control_taken) {
    request.complete(ResultControlAccessTaken);
    return;
  }
  const bool mapped = nt::is_success(map_windows_into_caller(extension, context));
  if (!mapped || !nt::is_success(map_shared_block_into_caller(extension, context))) {
    if (mapped) unmap_windows_of(context);
    {
      ObjectLock lock(device);
      context.Link.remove();
    }
    context.ControlAccess = 0;
    request.complete(ResultNoMemory);
    return;
  }
  {
    ObjectLock lock(device);
    ++extension.SharedMappings;
  }
  request.complete(nt::kSuccess);
}

void file_close(kf::FileObject& file) {
  DEVICE_EXTENSION& extension = device_extension(file.device());
  FILE_CONTEXT& context = file_context(file);
  if (context.ControlAccess != 0) {
    quiet_board(extension);
    complete_pending_flash_request(extension);
  }
  {
    ObjectLock lock(*extension.Device);
    context.Link.remove();
  }
  for (kf::EventReference& event : context.EventObjects) event.reset();
  unmap_windows_of(context);
  unmap_shared_block_from_caller(extension, context);
}

}  // namespace zyn::sys
