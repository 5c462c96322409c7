// The properties of a device (handle kind 2): the board's identity and
// resources from its shared block, its description, the version texts of the
// driver and the library, and its location. All are read-only except the
// description, which is kept as the stored copy only.
#include <algorithm>
#include <array>
#include <cstdio>

#include "common/request_buffers.h"
#include "wnt_dll/device_object.h"
#include "wnt_dll/library_module.h"
#include "wnt_dll/registry_locations.h"
#include "wnt_dll/stored_values.h"
#include "wnt_dll/version_text.h"

namespace zyn::dll {
namespace {

// The attribute reported by every row except the description.
constexpr std::uint32_t kAttrPlain = 0;
constexpr std::uint32_t kAttrDescription = 3;
// 256 UTF-16 units, the space the location request may fill.
constexpr std::size_t kLocationBytes = 512;

using Row = PropertyRow<DeviceObject>;

// Reads of a read-only value; every write gives ResultPropertyReadOnly.
ResultCode read_only_value(PropertyCall& call, std::span<const std::byte> value, std::size_t element_size) {
  // A write is refused before the copy, so the caller's buffer is never touched on a write.
  if (!call.is_read()) return ResultPropertyReadOnly;
  return copy_out(call, value, element_size);
}

template <class T>
ResultCode read_only_number(PropertyCall& call, T value) {
  // The element size equals the whole value, so copy_out treats the number as a single element.
  return read_only_value(call, bytes_of(value), sizeof value);
}

ResultCode read_only_text(PropertyCall& call, const std::u16string& text) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  return copy_out_text(call, text);
}

ResultCode device_number(DeviceObject& device, PropertyCall& call) {
  return read_only_number(call, device.block().DeviceNumber);
}

ResultCode device_kind(DeviceObject&, PropertyCall& call) {
  return read_only_number(call, static_cast<std::int32_t>(kKindDevice));
}

ResultCode description(DeviceObject& device, PropertyCall& call) {
  if (call.is_read()) {
    // The caller's length is passed on by reference. The description is looked up by the number
    // the board was opened by, not through the channel.
    std::uint32_t& length = *call.length;
    return read_device_description(device.device_number(), length, static_cast<std::byte*>(call.buffer));
  }
  // check_write decides from the call, the channel's control access and the stored-only option;
  // whenever it returns a result, the write stops there with that result.
  if (const auto done = check_write(call, device.channel().has_control(), {.stored_only = true})) return *done;
  return write_device_description(device.channel(), call.data());
}

ResultCode product_id(DeviceObject& device, PropertyCall& call) {
  return read_only_number(call, device.block().ProductID);
}

ResultCode board_id(DeviceObject& device, PropertyCall& call) { return read_only_number(call, device.block().BoardID); }

ResultCode board_version(DeviceObject& device, PropertyCall& call) {
  const std::uint32_t info = device.block().HwInfo;
  std::array<char, 32> text{};
  // The upper 16 bits go out in uppercase hex, then two bytes in lowercase. For example, HwInfo
  // 0x00A10B0C gives "A1, b, c", 12 characters at most, which fits in 32.
  std::snprintf(text.data(), text.size(), "%X, %x, %x", info >> 16, (info >> 8) & 0xFFu, info & 0xFFu);
  const std::string_view narrow(text.data());
  // The text holds only hex digits, commas and spaces, so widening each char to char16_t is exact.
  return read_only_text(call, std::u16string(narrow.begin(), narrow.end()));
}

// A version text goes out whole or not at all.
ResultCode version_text(PropertyCall& call, ResultCode found, const std::u16string& text) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  // A failed lookup is returned before anything is delivered.
  if (found != ResultOk) return found;
  return deliver_whole_text(text, *call.length, static_cast<std::byte*>(call.buffer));
}

ResultCode driver_version(DeviceObject& device, PropertyCall& call) {
  std::u16string text;
  // A write skips the lookup, so version_text answers read-only without reading anything.
  const ResultCode found = call.is_read() ? read_driver_version(device.device_number(), text) : ResultOk;
  return version_text(call, found, text);
}

ResultCode library_version(DeviceObject&, PropertyCall& call) {
  std::u16string text;
  const ResultCode found = call.is_read() ? read_library_version(library_module(), text) : ResultOk;
  return version_text(call, found, text);
}

// The location text; a failed request leaves the zeroed buffer, an empty text.
ResultCode location(DeviceObject& device, PropertyCall& call) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  std::array<char16_t, kLocationBytes / sizeof(char16_t)> buffer{};
  device.channel().send(IOCTL_GET_LOCATION_INFO, {}, writable_bytes_of(buffer));
  // The last unit is left out of the view, so the text has at most 255 units even when the driver
  // fills the whole buffer without a terminator.
  const std::u16string_view text(buffer.data(), buffer.size() - 1);
  // Cut at the first null; when there is none, find gives npos and substr keeps the whole view.
  return copy_out_text(call, std::u16string(text.substr(0, text.find(u'\0'))));
}

ResultCode base_addresses(DeviceObject& device, PropertyCall& call) {
  const auto& addresses = device.block().WindowPhysAddr;
  // The count comes from the shared block and is capped at the array's size, so first() stays
  // inside the array.
  const std::size_t windows = std::min<std::size_t>(device.block().WindowCount, addresses.size());
  // Each physical address is one 8-byte element of the copy.
  return read_only_value(call, std::as_bytes(std::span(addresses).first(windows)), sizeof(std::uint64_t));
}

ResultCode interrupt_line(DeviceObject& device, PropertyCall& call) {
  return read_only_number(call, device.block().Interrupt);
}

ResultCode device_events(DeviceObject&, PropertyCall& call) {
  // The property-changed event is the only event the device offers.
  return read_only_number(call, static_cast<std::int32_t>(kEventPropertyChanged));
}

// Published by the driver at every start; no client changes it.
constexpr StoredValue kInitOnLoad{u"InitOnLoad", kRegValueNumber, sizeof(std::uint32_t), StoredBound::Row};

ResultCode init_on_load(DeviceObject& device, PropertyCall& call) {
  if (!call.is_read()) return ResultPropertyReadOnly;
  std::uint32_t value = 0;
  // The read's result is not checked; when the read leaves the value untouched, its starting 0
  // goes out.
  read_stored_value(device.channel(), kInitOnLoad, writable_bytes_of(value));
  return copy_out_value(call, value);
}

// Each row gives the identifier, the attribute, the feature test and the handler. None of these
// rows has a feature test, so every board serves all 13.
constexpr std::array<Row, 13> kRows{{
    {0, kAttrPlain, nullptr, &device_number},
    {1, kAttrPlain, nullptr, &device_kind},
    {2, kAttrDescription, nullptr, &description},
    {8, kAttrPlain, nullptr, &product_id},
    {9, kAttrPlain, nullptr, &board_id},
    {10, kAttrPlain, nullptr, &board_version},
    {11, kAttrPlain, nullptr, &driver_version},
    {12, kAttrPlain, nullptr, &library_version},
    {13, kAttrPlain, nullptr, &location},
    {14, kAttrPlain, nullptr, &base_addresses},
    {15, kAttrPlain, nullptr, &interrupt_line},
    {18, kAttrPlain, nullptr, &device_events},
    {20, kAttrPlain, nullptr, &init_on_load},
}};

}  // namespace

// The table, exposed for the device object's property lookup.
const std::span<const PropertyRow<DeviceObject>> kDeviceProperties{kRows};

}  // namespace zyn::dll
