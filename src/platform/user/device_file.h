#pragma once
// Device files: a device interface of the kernel host opened by path
// ("\\.\" followed by the interface name), for overlapped device I/O control
// with the buffered method.
//
//   std::unique_ptr<DeviceFile> file;
//   if (auto error = DeviceFile::open(path, kGenericRead, kShareRead | kShareWrite, file)) ...
//   Overlapped overlapped;                       // one per thread, reused
//   std::uint32_t bytes = 0;
//   auto error = file->control(code, input, output, bytes, overlapped);
//   if (error == win::kIoPending) error = file->overlapped_result(overlapped, bytes, true);
//
// Every thread has its own connection to the kernel host, made at its first
// call: requests of different threads never wait for one another, and a reply
// reaches the thread that asked without passing through any other thread.
// After a thread's first request, further requests allocate nothing.
//
// A handle belongs to the kernel host instance that opened it: once that host
// has gone (stopped, restarted), every call on the handle answers 55 (device
// gone) and nothing of it reaches a kernel host again.
//
// Error codes: 0; 2 when the path names no device; 5 when the driver refused the
// access, or a request needs access the handle was not granted; 87 for a
// malformed request (a buffer over kMaxTransfer bytes); 1450 when the kernel
// host cannot be reached, or a mapping it made for the call cannot be made in
// this process; 55 when the handle's kernel host has gone; the driver's completion status otherwise, through
// win::error_from_status (statuses with the customer bit arrive unchanged).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "platform/user/access.h"
#include "platform/user/host_liveness.h"
#include "platform/win_error.h"

namespace zyn::user {

class DeviceFile;
class Event;
class HostConnection;

// The largest input or output buffer of one request.
inline constexpr std::size_t kMaxTransfer = 64 * 1024;

// The record of one overlapped request. Zero-initialised, it may be reused for
// one request after another; it must stay where it is while a request is pending.
struct Overlapped {
  // Signalled (besides the thread's own wait) when a pended request completes.
  Event* event = nullptr;

  // The platform's bookkeeping of the request in flight.
  HostConnection* connection = nullptr;
  std::uint64_t request = 0;
  std::byte* output = nullptr;
  std::size_t output_length = 0;
  std::uint32_t error = 0;
  std::uint32_t information = 0;
  bool pending = false;
  Overlapped* next_pending = nullptr;
};

// One of several requests sent together (DeviceFile::control_together): what
// to send, and its outcome (error, output byte count).
struct ControlCall {
  std::uint32_t code = 0;
  std::span<const std::byte> input;
  std::span<std::byte> output;
  win::ErrorCode error = 0;
  std::uint32_t bytes_returned = 0;
  Overlapped overlapped;  // the platform's bookkeeping of the call
};

// The error of a not-yet-completed request that was asked not to wait.
inline constexpr win::ErrorCode kIoIncomplete = 996;

class DeviceFile {
 public:
  // Opens an existing device for overlapped I/O with the desired access
  // (kGenericRead, optionally | kGenericWrite) and share mode.
  static win::ErrorCode open(std::u16string_view path, AccessMask desired_access, ShareMode share_mode,
                             std::unique_ptr<DeviceFile>& file);

  // Closes the handle; the driver's close runs before this returns.
  ~DeviceFile();
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;

  // Sends a device I/O control request. 0 when it completed at once, with the
  // output bytes in bytes_returned; kIoPending (997) when the driver left it
  // pending (wait with overlapped_result on the same thread); another code when
  // it failed.
  win::ErrorCode control(std::uint32_t code, std::span<const std::byte> input, std::span<std::byte> output,
                         std::uint32_t& bytes_returned, Overlapped& overlapped);

  // Sends several requests at once and waits for all of them: they reach the
  // driver in order and together cost one round trip to the kernel host. Each
  // call gets the outcome control() followed by a waiting overlapped_result()
  // would give it.
  void control_together(std::span<ControlCall> calls);

  // The outcome of the request of an Overlapped record, on the thread that sent
  // it: waits for its completion when wait is true; otherwise kIoIncomplete
  // while it is pending. bytes_transferred receives the output byte count.
  win::ErrorCode overlapped_result(Overlapped& overlapped, std::uint32_t& bytes_transferred, bool wait);

  std::uint64_t handle() const { return handle_; }

  // Whether the kernel host instance of this handle still runs, as its liveness
  // page tells without a call (always true when the host sent no page). Memory
  // the driver mapped for the handle stays mapped after the host has gone:
  // code that touches only that memory asks here first.
  const HostLiveness& host_liveness() const { return liveness_ ? *liveness_ : HostLiveness::unknown(); }

 private:
  DeviceFile(std::uint64_t handle, std::uint64_t instance, std::shared_ptr<const HostLiveness> liveness)
      : handle_(handle), instance_(instance), liveness_(std::move(liveness)) {}

  // The calling thread's connection when it reaches this handle's kernel host
  // instance; null with the error to answer otherwise.
  HostConnection* connection(win::ErrorCode& error) const;

  std::uint64_t handle_;
  std::uint64_t instance_;
  std::shared_ptr<const HostLiveness> liveness_;
};

}  // namespace zyn::user
