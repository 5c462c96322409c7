#pragma once
// The library's path to the board's driver: the open handle on the board's
// kernel device, where the driver mapped the shared block and register windows
// 1 and 2 into this process, and whether the open asked for control access.
// The driver removes the mappings when the handle closes; the library never
// unmaps them.
#include <cstdint>
#include <memory>

#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "platform/user/device_file.h"
#include "wnt_dll/request_channel.h"

namespace zyn::dll {

class KernelChannel final : public RequestChannel {
 public:
  using RequestChannel::send;

  // Opens the kernel device of a device number through its MapEntry path, for
  // reading (access mode 0) or with control (any other mode).
  ResultCode open(std::int32_t device_number, std::uint32_t access_mode);
  // Closes the kernel handle if one is held.
  void close();

  ResultCode send(IoctlCode code, std::span<const std::byte> input, std::span<std::byte> output,
                  std::uint32_t& returned) override;

  // Sends several requests at once, one round trip for all of them; the
  // outcome of each is in its call (see result_of). ResultBadHandle when no
  // handle is open.
  ResultCode send_together(std::span<user::ControlCall> calls);
  static ResultCode result_of(const user::ControlCall& call);

  bool is_open() const { return kernel_handle_ != nullptr; }

  void set_control(std::uint32_t access_mode) { control_ = access_mode; }
  bool has_control() const { return control_ != 0; }

  void set_shared_block(DEVICE_SHARED_DATA* block) { shared_block_ = block; }
  // The board's shared block in this process; null until the open fetched it.
  DEVICE_SHARED_DATA* shared_block() const { return shared_block_; }

  // Whether the kernel host of the open handle still runs, told without a
  // call. Memory the open mapped (the shared block, the register windows)
  // outlives the host; paths that touch only that memory ask here first.
  const user::HostLiveness& host_liveness() const {
    return kernel_handle_ != nullptr ? kernel_handle_->host_liveness() : user::HostLiveness::unknown();
  }

  RegisterMappings& register_mappings() { return mappings_; }
  const RegisterMappings& register_mappings() const { return mappings_; }

 private:
  std::unique_ptr<user::DeviceFile> kernel_handle_;
  DEVICE_SHARED_DATA* shared_block_ = nullptr;
  std::uint32_t control_ = 0;
  RegisterMappings mappings_{};
};

// Sends one request on an open device file with the calling thread's I/O block,
// waiting for a request the driver left pending.
ResultCode send_request(user::DeviceFile& file, IoctlCode code, std::span<const std::byte> input,
                        std::span<std::byte> output, std::uint32_t& returned);

}  // namespace zyn::dll
