/*
 * Provides the read length rule, the write checks and the notification after a write, which the
 * property rows of the object kinds call.
 */
#include "wnt_dll/property.h"

#include <algorithm>
#include <cstring>

#include "common/ioctl_codes.h"

namespace zyn::dll {

ResultCode copy_out(PropertyCall& call, std::span<const std::byte> value, std::size_t element_size) {
  const std::uint32_t capacity = *call.length;
  *call.length = static_cast<std::uint32_t>(value.size());
  if (call.buffer == nullptr) return ResultOk;
  // The copy is rounded down to whole elements: a 12-byte value of 4-byte elements with capacity 7
  // copies 4 bytes, stores 12 as the length and returns ResultBufferTooSmall.
  const std::size_t fitting = std::min<std::size_t>(capacity, value.size()) / element_size * element_size;
  if (fitting != 0) std::memcpy(call.buffer, value.data(), fitting);
  return capacity < value.size() ? ResultBufferTooSmall : ResultOk;
}

ResultCode copy_out_text(PropertyCall& call, const std::u16string& text) {
  // size() + 1 takes in the terminator that c_str() supplies, and the 2-byte element size keeps
  // characters whole.
  return copy_out(call, std::as_bytes(std::span(text.c_str(), text.size() + 1)), sizeof(char16_t));
}

std::optional<ResultCode> check_write(const PropertyCall& call, bool has_control, const WriteRule& rule) {
  if (rule.read_only) return ResultPropertyReadOnly;
  if (!has_control) return ResultNoControlAccess;
  if (rule.stored_only && !call.uses_stored_copy()) return ResultOk;
  if (call.buffer == nullptr) return ResultInvalidArgument;
  if (*call.length < rule.full_length) return ResultBufferTooSmall;
  return std::nullopt;
}

ResultCode notify_after_write(RequestChannel& channel, const PropertyCall& call, ResultCode write_result) {
  // The notify request's own result is dropped; the caller sees the write's result.
  if (write_result == ResultOk && call.notifies()) channel.send(IOCTL_NOTIFY_PROPERTY_CHANGED, {});
  return write_result;
}

}  // namespace zyn::dll
