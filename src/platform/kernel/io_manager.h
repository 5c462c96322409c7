#pragma once
// The I/O manager: the entry through which processes reach drivers. The test
// bench and the kernel host both call it.
//
// create_file opens a device (by the link name of an enabled device interface,
// "\??\..." or the user form "\\.\...") for a process with a desired access,
// runs the driver's create callback in that process's context and returns the
// file object. device_control checks the request code's access bits against the
// handle's granted access (kAccessDenied before the driver sees it), builds the
// buffered request and hands it to the device's default queue; the completion
// arrives through the handler, at once or later from another thread.
// close_file refuses further requests on the file (kInvalidHandle), waits until
// every request already in the driver's dispatch routine on it has left that
// routine, then runs the driver's close callback in the opening process's
// context; the file object itself lives on while requests sent on it are pending.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform/kernel/access.h"
#include "platform/nt_status.h"

namespace zyn::kf {

class Device;
class FileObject;
class Process;
class Request;

// An open handle. Dropping its last copy closes it, as close_file does; the file
// object itself lives on while requests sent on it are pending.
using FileHandle = std::shared_ptr<FileObject>;

struct IoCompletion {
  nt::Status status = nt::kSuccess;
  std::uint64_t information = 0;
  // The bytes copied back to the caller: min(information, output length) of
  // the system buffer; valid during the handler call only.
  std::span<const std::byte> output;
};

// Called exactly once per request, on the completing thread, after the driver
// released its locks where the completion came from a dispatch routine. It must
// not block or call back into the I/O manager.
using CompletionHandler = std::function<void(const IoCompletion&)>;

// A request object for IoManager::device_control to reuse.
std::unique_ptr<Request> make_request();

class IoManager {
 public:
  // kObjectNameNotFound when the path names no enabled interface.
  nt::Status create_file(Process& process, std::u16string_view path, AccessMask desired_access,
                         std::uint32_t share_access, FileHandle& file);
  // kInvalidDeviceState when the device is not started.
  nt::Status create_file(Process& process, Device& device, AccessMask desired_access,
                         std::uint32_t share_access, FileHandle& file);

  void device_control(const FileHandle& file, std::uint32_t code, std::span<const std::byte> input,
                      std::size_t output_length, CompletionHandler on_completion);
  // The same on a request object the sender keeps (from make_request) and
  // reuses once its completion handler has run: nothing is allocated after its
  // buffer has grown to the transfer size. The framework lets go of the
  // request before it calls the handler.
  void device_control(const FileHandle& file, std::uint32_t code, std::span<const std::byte> input,
                      std::size_t output_length, CompletionHandler on_completion, Request& reused);

  // Closes the handle (once; the FileHandle is reset).
  void close_file(FileHandle& file);
};

}  // namespace zyn::kf
