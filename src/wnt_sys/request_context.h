#pragma once
// What a request handler receives from the dispatcher, and the handler's form.
//
// The dispatcher has already matched the code, checked control access and the
// request's minimum buffer lengths (its row in the request table, dispatch.cpp)
// when it calls the handler, under the device lock at dispatch level. The
// handler returns the completion status and sets `information` (preset to 0);
// the dispatcher completes the request with both. A handler that leaves the
// request pending, or gives it to a routine that completes it later, calls
// hand_on() and never touches the request again after it was handed on.
//
// Buffered transfer: input and output are views of one system buffer, so a
// handler reads everything it needs of the input before it writes output.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/ioctl_codes.h"
#include "platform/kernel/framework.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/file_context.h"

namespace zyn::sys {

struct RequestContext {
  DEVICE_EXTENSION& extension;
  FILE_CONTEXT& file;  // the handle the request was sent on
  kf::Request& request;
  IoctlCode code;
  // All input_length bytes, at least the row's minimum; empty when there is no input.
  std::span<const std::byte> input;
  // All output_length bytes, at least the row's minimum; empty when there is no output.
  std::span<std::byte> output;
  // Completion information: the number of output bytes the caller receives.
  std::uint64_t information = 0;
  // Set by hand_on(): the dispatcher neither completes the request nor touches it.
  bool handed_on = false;

  void hand_on() { handed_on = true; }
};

using RequestHandler = nt::Status (*)(RequestContext& context);

// A little-endian u32 of a buffer; the caller has checked that it lies inside.
inline std::uint32_t read_u32(std::span<const std::byte> buffer, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, buffer.subspan(offset, sizeof value).data(), sizeof value);
  return value;
}

inline void write_u32(std::span<std::byte> buffer, std::size_t offset, std::uint32_t value) {
  std::memcpy(buffer.subspan(offset, sizeof value).data(), &value, sizeof value);
}

// Byte i of a buffer as a u8; the caller has checked that it lies inside.
inline std::uint8_t byte_at(std::span<const std::byte> buffer, std::size_t offset) {
  return std::to_integer<std::uint8_t>(buffer[offset]);
}

}  // namespace zyn::sys
