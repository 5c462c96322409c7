/*
 * Implements the device handle: opening a board's kernel channel, checking the shared block, and
 * owning the digital I/O and counter function objects that function handles point into. Open must
 * run first, since it maps the shared block and register windows that block(), the property table
 * and the sub-functions rely on. Destroy tears things down in the reverse order. The other methods
 * check their arguments and pass port, user-area and property requests through the channel.
 */
#include "wnt_dll/device_object.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/request_buffers.h"
#include "wnt_dll/attached_event.h"
#include "wnt_dll/event_counts.h"
#include "wnt_dll/register_transfer.h"

namespace zyn::dll {

void DeviceObject::Destroy(bool free_memory) {
  // The event goes first and the channel closes last. The digital I/O and counter objects are
  // members, so they are destroyed with false and not freed; only the device itself is deleted.
  device_event_.reset();
  counter_.Destroy(false);
  dio_.Destroy(false);
  channel_.close();
  if (free_memory) delete this;
}

ResultCode DeviceObject::Attach(KernelChannel&) { return ResultOk; }

// Both resets always run, because | does not stop early; their result codes are combined bit by
// bit.
ResultCode DeviceObject::Reset(std::uint32_t reload) { return dio_.Reset(reload) | counter_.Reset(reload); }

ResultCode DeviceObject::Open(std::int32_t device_number, std::uint32_t access_mode) {
  device_number_ = device_number;
  if (const ResultCode result = channel_.open(device_number, access_mode); result != ResultOk) return result;
  // Control access is recorded only after the channel has opened.
  channel_.set_control(access_mode);

  // Both addresses in one exchange with the kernel host; the answers are
  // looked at in the order the requests were sent.
  SharedBlockAddress shared{};
  RegisterMappings& mappings = channel_.register_mappings();
  std::array<user::ControlCall, 2> calls{};
  calls[0].code = IOCTL_GET_SHARED_BLOCK;
  calls[0].output = writable_bytes_of(shared);
  calls[1].code = IOCTL_GET_REGISTER_MAPPINGS;
  calls[1].output = writable_bytes_of(mappings);
  if (const ResultCode result = channel_.send_together(calls); result != ResultOk) return result;
  // The shared-block answer is checked before the mappings answer, matching the order in which the
  // requests were sent.
  if (const ResultCode result = KernelChannel::result_of(calls[0]); result != ResultOk) return result;
  channel_.set_shared_block(reinterpret_cast<DEVICE_SHARED_DATA*>(shared.Address));
  if (channel_.shared_block() == nullptr) return ResultNoMemory;
  // A block of another size or of another device number means the wrong driver or board answered;
  // either case fails the open.
  if (block().BlockSize != kSharedBlockSize) return ResultIncompatible;
  if (block().DeviceNumber != device_number) return ResultDeviceNotFound;

  if (const ResultCode result = KernelChannel::result_of(calls[1]); result != ResultOk) return result;
  // Both register windows must be mapped for the open to succeed.
  if (mappings.Window1Address == 0 || mappings.Window2Address == 0) return ResultNoMemory;
  if (block().ProductID != kProductId) return ResultWrongBoard;

  // Both sub-functions are attached even if the first fails, and their codes are combined.
  return dio_.Attach(channel_) | counter_.Attach(channel_);
}

ResultCode DeviceObject::EventGetHandle(EventId id, ZynEventHandle* event) {
  if (event == nullptr) return ResultInvalidArgument;
  *event = 0;
  // Only the property-changed event exists on a device handle.
  if (id != kEventPropertyChanged) return ResultEventNotSupported;
  // The lock makes concurrent first calls create a single event; later calls reuse it.
  const std::scoped_lock lock(event_lock_);
  const ResultCode result = device_event_ != nullptr ? ResultOk : create_attached_event(channel_, id, device_event_);
  *event = host_handle(device_event_.get());
  return result;
}

// Accepts the property-changed id and does nothing else; any other id is refused.
ResultCode DeviceObject::EventGetLastStatus(EventId id, std::uint32_t*, std::uint32_t*) {
  return id == kEventPropertyChanged ? ResultOk : ResultEventNotSupported;
}

ResultCode DeviceObject::EventClearFlag(EventId id, std::uint32_t, std::uint32_t) {
  return id == kEventPropertyChanged ? ResultOk : ResultEventNotSupported;
}

ResultCode DeviceObject::EventCounts(EventId id, std::uint64_t* occurrences, std::uint64_t* signals) {
  if (id != kEventPropertyChanged) return ResultEventNotSupported;
  return read_event_counts(channel_, kEventIndexPropertyChanged, occurrences, signals);
}

ResultCode DeviceObject::GetFuncHandle(std::uint32_t function_type, std::uint32_t index, ZynHandle* function) {
  // Only index 0 of the digital I/O or counter kind exists. The function type and index are
  // checked before the output pointer.
  if ((function_type != kKindDio && function_type != kKindCounter) || index != 0) return ResultFunctionNotSupported;
  if (function == nullptr) return ResultInvalidArgument;
  // A function handle is given only when the block reports ports or channels for it. The handle
  // points at a member object, so it lives exactly as long as the device.
  if (function_type == kKindDio && (block().DiPortCount != 0 || block().DoPortCount != 0)) {
    *function = static_cast<LibraryObject*>(&dio_);
    return ResultOk;
  }
  if (function_type == kKindCounter && block().CntrChannelCount != 0) {
    *function = static_cast<LibraryObject*>(&counter_);
    return ResultOk;
  }
  return ResultFunctionNotSupported;
}

ResultCode DeviceObject::ReadPorts(std::uint32_t address, std::uint32_t count, void* buffer) {
  // A zero count succeeds before the buffer is checked, so a null buffer is allowed then.
  if (count == 0) return ResultOk;
  if (buffer == nullptr) return ResultInvalidArgument;
  return read_registers(channel_, address, count, static_cast<std::byte*>(buffer));
}

ResultCode DeviceObject::WritePorts(std::uint32_t address, std::uint32_t count, const void* buffer) {
  if (count == 0) return ResultOk;
  if (buffer == nullptr) return ResultInvalidArgument;
  return write_registers(channel_, address, count, static_cast<const std::byte*>(buffer));
}

ResultCode DeviceObject::ReadUserArea(std::uint32_t tag, std::uint32_t length, void* buffer) {
  const UserAreaReadInput input{tag};
  // With no length or no buffer, the request is sent without an output buffer.
  if (length == 0 || buffer == nullptr) return channel_.send(IOCTL_USER_AREA_READ, bytes_of(input));
  std::array<std::byte, kUserAreaDataBytes> data{};
  // Reads are capped at kUserAreaDataBytes.
  const auto wanted = std::min<std::size_t>(length, kUserAreaDataBytes);
  std::uint32_t returned = 0;
  const ResultCode result = channel_.send(IOCTL_USER_AREA_READ, bytes_of(input), std::span(data).first(wanted), returned);
  // Only bytes the driver actually returned, up to the wanted length, reach the caller's buffer.
  if (result == ResultOk) std::memcpy(buffer, data.data(), std::min<std::size_t>(returned, wanted));
  return result;
}

ResultCode DeviceObject::WriteUserArea(std::uint32_t tag, std::uint32_t length, const void* data) {
  // Control access and the length limit are checked before any bytes are copied.
  if (!channel_.has_control()) return ResultNoControlAccess;
  if (length > kUserAreaDataBytes) return ResultDataTooLong;
  UserAreaWriteInput input{tag, {}};
  // The request carries the tag, plus the data only when both a length and a pointer are given.
  std::size_t input_length = sizeof input.Tag;
  if (length != 0 && data != nullptr) {
    std::memcpy(input.Data.data(), data, length);
    input_length += length;
  }
  return channel_.send(IOCTL_USER_AREA_WRITE, bytes_of(input).first(input_length));
}

ResultCode DeviceObject::Property(std::uint32_t id, std::uint32_t* length, void* buffer, std::uint32_t* attribute,
                                  std::uint32_t mode) {
  PropertyCall call{id, length, buffer, attribute, mode};
  // Device properties are served through the kDeviceProperties table.
  return serve_property(kDeviceProperties, *this, call);
}

}  // namespace zyn::dll
