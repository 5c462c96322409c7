/*
 * Serves the registry value read, registry value write and location requests by running each at
 * passive level through run_at_passive. The dispatcher packs the device number and the request's
 * address into the two integer arguments; the chosen routine unpacks them, checks the buffers,
 * does the work and completes the request itself. The dispatcher completes the request only when
 * it finds no routine or run_at_passive fails, with that status.
 */
#include "wnt_sys/registry_requests.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "common/client_writable_values.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/registry_layout.h"
#include "wnt_sys/run_at_passive.h"
#include "wnt_sys/stored_settings.h"

namespace zyn::sys {
namespace {

// The characters of a UTF-16 name up to its zero; none when the bytes hold no zero.
std::optional<std::u16string> terminated_name(std::span<const std::byte> bytes) {
  // An odd trailing byte is dropped; a name whose zero is not inside the buffer is refused.
  std::u16string name(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(name.data(), bytes.data(), name.size() * sizeof(char16_t));
  const std::size_t end = name.find(u'\0');
  if (end == std::u16string::npos) return std::nullopt;
  name.resize(end);
  return name;
}

// The routine's arguments are plain integers; this one carries the request's address.
kf::Request& request_of(std::uintptr_t arg) { return *reinterpret_cast<kf::Request*>(arg); }
// Goes through intptr_t so that a number packed from a negative int32 comes back unchanged;
// open_device_key then refuses it.
std::int32_t device_number_of(std::uintptr_t arg) { return static_cast<std::int32_t>(static_cast<std::intptr_t>(arg)); }

void read_value(kf::Device&, std::uintptr_t number_arg, std::uintptr_t request_arg) {
  kf::Request& request = request_of(request_arg);
  const kf::DeviceControlParameters parameters = request.device_control_parameters();
  std::span<std::byte> input;
  std::span<std::byte> output;
  // Both buffers must be non-empty: the input holds the value name and the output receives the
  // value's data.
  if (parameters.input_length == 0 || parameters.output_length == 0 ||
      !nt::is_success(request.retrieve_input_buffer(parameters.input_length, input)) ||
      !nt::is_success(request.retrieve_output_buffer(parameters.output_length, output))) {
    request.complete(ResultInvalidArgument);
    return;
  }
  const std::optional<std::u16string> name = terminated_name(input.first(parameters.input_length));
  if (!name) {
    request.complete(ResultInvalidArgument);
    return;
  }
  kf::RegistryKey key;
  nt::Status status = open_device_key(device_number_of(number_arg), kf::KeyDisposition::OpenExisting, key);
  if (!nt::is_success(status)) {
    request.complete(status);
    return;
  }
  kf::RegistryValueInfo info;
  // The value's raw data, of whatever type, goes into the output; on success info.length becomes
  // the completion information, on failure it is 0.
  status = key.query_value(*name, output.first(parameters.output_length), info);
  key.close();
  request.complete_with_information(status, nt::is_success(status) ? info.length : 0);
}

// A value clients may write, of its row's type and at most its row's length
// on this board: a longer one would stop the loader of the next bring-up.
nt::Status check_client_value(const DEVICE_EXTENSION& extension, std::u16string_view name,
                              const RegValueWriteHeader& header) {
  const StoredValue* row = find_stored_value(name);
  if (row == nullptr) return nt::kAccessDenied;
  // The allowed length comes from length_on with the board's DO port count, so it depends on the
  // model.
  if (header.Type != row->type || header.DataLength > row->length_on(extension.Model.DoPortCount))
    return ResultInvalidArgument;
  return nt::kSuccess;
}

void write_value(kf::Device& device, std::uintptr_t number_arg, std::uintptr_t request_arg) {
  kf::Request& request = request_of(request_arg);
  const std::size_t input_length = request.device_control_parameters().input_length;
  std::span<std::byte> input;
  if (input_length < kRegValueWriteMinInput || !nt::is_success(request.retrieve_input_buffer(input_length, input))) {
    request.complete(ResultInvalidArgument);
    return;
  }
  RegValueWriteHeader header{};
  // Copied into a local so that the header's fields are read from an aligned object.
  std::memcpy(&header, input.data(), sizeof(header));
  // The header's fixed Name array must hold a zero.
  const std::optional<std::u16string> name = terminated_name(std::as_bytes(std::span(header.Name)));
  // Also refuses a DataLength that runs past the end of the input.
  if (!name || header.DataLength > input_length - kRegValueWriteDataOffset) {
    request.complete(ResultInvalidArgument);
    return;
  }
  // Checked before the key is opened, so a name absent from the stored-value table is refused with
  // access denied and never reaches the registry.
  if (const nt::Status refused = check_client_value(device_extension(device), *name, header);
      !nt::is_success(refused)) {
    request.complete(refused);
    return;
  }
  kf::RegistryKey key;
  nt::Status status = open_device_key(device_number_of(number_arg), kf::KeyDisposition::OpenExisting, key);
  if (!nt::is_success(status)) {
    request.complete(status);
    return;
  }
  // Written with the client's type, which already matched the table row.
  status = key.set_value(*name, header.Type, input.subspan(kRegValueWriteDataOffset, header.DataLength));
  key.close();
  request.complete(status);
}

void location_information(kf::Device& device, std::uintptr_t, std::uintptr_t request_arg) {
  kf::Request& request = request_of(request_arg);
  const std::size_t output_length = request.device_control_parameters().output_length;
  std::span<std::byte> output;
  if (output_length == 0 || !nt::is_success(request.retrieve_output_buffer(output_length, output))) {
    request.complete(ResultInvalidArgument);
    return;
  }
  std::uint32_t length = 0;
  // The property goes straight into the caller's output; length is the size the query reports.
  const nt::Status status =
      device.query_property(kf::DeviceProperty::LocationInformation, output.first(output_length), length);
  request.complete_with_information(status, nt::is_success(status) ? length : 0);
}

// Maps a control code to its passive routine; null marks a code not served here, which
// is_registry_request relies on.
PassiveRoutine routine_for(std::uint32_t code) {
  switch (code) {
    case IOCTL_REG_VALUE_READ: return &read_value;
    case IOCTL_REG_VALUE_WRITE: return &write_value;
    case IOCTL_GET_LOCATION_INFO: return &location_information;
    default: return nullptr;
  }
}

}  // namespace

bool is_registry_request(std::uint32_t code) { return routine_for(code) != nullptr; }

void dispatch_registry_request(kf::Device& device, std::int32_t device_number, kf::Request& request) {
  // A request that is not a device control gets no routine and is completed as invalid.
  const PassiveRoutine routine = request.type() == kf::RequestType::DeviceControl
                                     ? routine_for(request.device_control_parameters().code)
                                     : nullptr;
  if (routine == nullptr) {
    request.complete(nt::kInvalidDeviceRequest);
    return;
  }
  // The request's address travels as an integer, and the routine completes the request.
  const nt::Status status = run_at_passive(device, routine, static_cast<std::uintptr_t>(std::intptr_t{device_number}),
                                           reinterpret_cast<std::uintptr_t>(&request));
  // Completed here only when the routine could not be run, since otherwise the routine owns
  // completion.
  if (!nt::is_success(status)) request.complete(status);
}

}  // namespace zyn::sys
