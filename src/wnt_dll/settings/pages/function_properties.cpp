/*
 * Wraps one function handle, fetched once at construction, and passes each property read or write
 * straight to the library's exports; write_to combines the board and stored writes by mask.
 */
#include "wnt_dll/settings/pages/function_properties.h"

#include <algorithm>

namespace zyn::settings {

FunctionProperties::FunctionProperties(ZynHandle device, std::uint32_t kind) {
  // Index 0 picks the first function of this kind; a failed lookup sets function_ to null rather
  // than keeping whatever the call may have written.
  if (ZynDeviceGetFuncHandle(device, kind, 0, &function_) != ZYN_RESULT_OK) function_ = nullptr;
}

ZynResult FunctionProperties::read(std::uint32_t id, std::span<std::uint8_t> buffer, bool stored) const {
  std::ranges::fill(buffer, std::uint8_t{0});
  const auto length = static_cast<std::uint32_t>(buffer.size());
  std::uint32_t data_length = 0;
  // data_length is not passed back, so a caller sees only the status; bytes the read did not fill
  // stay 0 from the fill above.
  if (stored) return ZynPropertyReadFromRegistry(function_, id, length, buffer.data(), &data_length);
  return ZynPropertyRead(function_, id, length, buffer.data(), &data_length, nullptr);
}

ZynResult FunctionProperties::write_board(std::uint32_t id, std::span<const std::uint8_t> data) const {
  return ZynPropertyWrite(function_, id, static_cast<std::uint32_t>(data.size()), data.data(), 1);
}

ZynResult FunctionProperties::write_stored(std::uint32_t id, std::span<const std::uint8_t> data) const {
  return ZynPropertyWriteToRegistry(function_, id, static_cast<std::uint32_t>(data.size()), data.data());
}

bool FunctionProperties::write_to(UpdateMask mask, std::uint32_t id, std::span<const std::uint8_t> data) const {
  bool written = true;
  // The &= keeps false once any write fails, yet the stored write still runs after a failed board
  // write; a mask with neither bit writes nothing and returns true.
  if ((mask & UpdateDevice) != 0) written &= write_board(id, data) == ZYN_RESULT_OK;
  if ((mask & UpdateSystemDatabase) != 0) written &= write_stored(id, data) == ZYN_RESULT_OK;
  return written;
}

}  // namespace zyn::settings
