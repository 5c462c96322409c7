/*
 * Carries the library's requests to the board's driver. KernelChannel opens the device file that
 * the device number's map entry names. It then sends single control requests through send_request
 * or batches through send_together. After close, both sends answer ResultBadHandle.
 */
#include "wnt_dll/kernel_channel.h"

#include "wnt_dll/platform_error.h"
#include "wnt_dll/registry_locations.h"
#include "wnt_dll/thread_io_block.h"

namespace zyn::dll {

ResultCode send_request(user::DeviceFile& file, IoctlCode code, std::span<const std::byte> input,
                        std::span<std::byte> output, std::uint32_t& returned) {
  // A span with a buffer but zero length skips the request as a success; a null span is still
  // sent.
  const bool empty_input = input.data() != nullptr && input.empty();
  const bool empty_output = output.data() != nullptr && output.empty();
  if (empty_input || empty_output) return ResultOk;
  ThreadIoBlock* block = nullptr;
  if (const ResultCode result = thread_io_block(block); result != ResultOk) return result;
  std::uint32_t bytes = 0;
  win::ErrorCode error = file.control(code, input, output, bytes, block->overlapped);
  // A pending request is finished through its overlapped result with the wait flag set.
  if (error == win::kIoPending) error = file.overlapped_result(block->overlapped, bytes, true);
  // returned is written only on success; otherwise it keeps the caller's value.
  if (error == win::kSuccess) returned = bytes;
  return map_platform_error(error);
}

ResultCode KernelChannel::open(std::int32_t device_number, std::uint32_t access_mode) {
  std::u16string path;
  if (const ResultCode result = read_map_entry(device_number, path); result != ResultOk) return result;
  // Any non-zero mode counts as control.
  const bool control = access_mode != 0;
  const user::AccessMask access = control ? user::kGenericRead | user::kGenericWrite : user::kGenericRead;
  // A controlling open lets other opens share reading only; a read-only open lets them share
  // reading and writing.
  const user::ShareMode share = control ? user::kShareRead : user::kShareRead | user::kShareWrite;
  return map_platform_error(user::DeviceFile::open(path, access, share, kernel_handle_));
}

void KernelChannel::close() { kernel_handle_.reset(); }

ResultCode KernelChannel::send_together(std::span<user::ControlCall> calls) {
  if (kernel_handle_ == nullptr) return ResultBadHandle;
  // Each call keeps its own error; result_of maps one.
  kernel_handle_->control_together(calls);
  return ResultOk;
}

ResultCode KernelChannel::result_of(const user::ControlCall& call) { return map_platform_error(call.error); }

ResultCode KernelChannel::send(IoctlCode code, std::span<const std::byte> input, std::span<std::byte> output,
                               std::uint32_t& returned) {
  if (kernel_handle_ == nullptr) return ResultBadHandle;
  return send_request(*kernel_handle_, code, input, output, returned);
}

}  // namespace zyn::dll
