#pragma once
// I/O requests: a create (handed to the file create callback) or a device
// I/O control (handed to the default queue).
//
// Device I/O control uses the buffered method: input and output share one
// system buffer of max(input, output) bytes; at completion the first
// `information` bytes of it are copied back to the caller (at most the output
// length). A request the dispatch routine does not complete stays pending and
// may be completed later from any thread, exactly once. The request object stays
// valid after completion only so that a stray use can be reported.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/kernel/access.h"
#include "platform/nt_status.h"

namespace zyn::kf {

class FileObject;

enum class RequestType {
  Create,
  DeviceControl,
};

struct CreateParameters {
  AccessMask desired_access = 0;  // generic rights mapped to file rights
  std::uint32_t share_access = 0;
};

struct DeviceControlParameters {
  std::uint32_t code = 0;
  std::size_t input_length = 0;
  std::size_t output_length = 0;
};

class Request {
 public:
  class Impl;  // framework side
  explicit Request(std::unique_ptr<Impl> impl);
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  RequestType type() const;
  CreateParameters create_parameters() const;
  DeviceControlParameters device_control_parameters() const;

  // The input or output buffer, when the request has one of at least
  // minimum_length bytes; kBufferTooSmall when it is shorter or absent.
  nt::Status retrieve_input_buffer(std::size_t minimum_length, std::span<std::byte>& buffer);
  nt::Status retrieve_output_buffer(std::size_t minimum_length, std::span<std::byte>& buffer);

  FileObject& file_object() const;

  void set_information(std::uint64_t information);
  void complete(nt::Status status);
  void complete_with_information(nt::Status status, std::uint64_t information);

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zyn::kf
