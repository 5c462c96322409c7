/*
 * Reads and writes stored settings through driver requests. A read sends the value's name with its
 * terminator, receives the value into a stack array of the largest stored size, and copies as much
 * as the caller's buffer holds. A write builds one record, a fixed header (marker, name, type,
 * data length) followed by the data, and sends it in a single request.
 */
#include "wnt_dll/stored_values.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/request_buffers.h"
#include "platform/user/heap.h"

namespace zyn::dll {
namespace {

constexpr std::size_t kLocalRecordLimit = 1024;

RegValueWriteHeader record_header(std::u16string_view name, std::uint32_t type, std::size_t data_length) {
  RegValueWriteHeader header{};
  header.Marker = 1;
  // The name is cut to kRegValueNameChars - 1 characters; because the header starts zeroed, the
  // last name character stays 0 as its terminator.
  const std::size_t chars = std::min(name.size(), kRegValueNameChars - 1);
  std::copy_n(name.begin(), chars, header.Name.begin());
  header.Type = type;
  header.DataLength = static_cast<std::uint32_t>(data_length);
  return header;
}

// Sends the record from stack storage when it fits, else from the heap.
ResultCode send_record(RequestChannel& channel, const RegValueWriteHeader& header, std::span<const std::byte> data) {
  // The record is never shorter than kRegValueWriteMinInput, even for empty data; bytes past the
  // data stay zero because both the stack and heap stores start zeroed.
  const std::size_t length = std::max(kRegValueWriteDataOffset + data.size(), kRegValueWriteMinInput);
  std::array<std::byte, kLocalRecordLimit> local{};
  std::byte* record = local.data();
  // A record longer than 1016 bytes goes to the heap; anything shorter uses the stack array.
  if (length + 8 > kLocalRecordLimit) {
    record = static_cast<std::byte*>(user::heap_allocate_zeroed(length));
    if (record == nullptr) return ResultNoMemory;
  }
  std::memcpy(record, &header, sizeof header);
  if (!data.empty()) std::memcpy(record + kRegValueWriteDataOffset, data.data(), data.size());
  const ResultCode result = channel.send(IOCTL_REG_VALUE_WRITE, std::span<const std::byte>(record, length));
  if (record != local.data()) user::heap_free(record);
  return result;
}

}  // namespace

void read_stored_value(RequestChannel& channel, const StoredValue& value, std::span<std::byte> buffer) {
  const std::u16string terminated(value.name);
  const auto input = std::as_bytes(std::span(terminated.c_str(), terminated.size() + 1));
  std::array<std::byte, kStoredValueMaxBytes> whole{};
  std::uint32_t returned = 0;
  // Asks for exactly value.length bytes, so that length must not exceed kStoredValueMaxBytes. On
  // failure the caller's buffer keeps what it held before.
  if (channel.send(IOCTL_REG_VALUE_READ, input, std::span(whole).first(value.length), returned) != ResultOk) return;
  // Copies the smallest of three sizes: a 4-byte buffer for a 16-byte value that returned 16 bytes
  // gets 4.
  std::copy_n(whole.begin(), std::min<std::size_t>({buffer.size(), returned, value.length}), buffer.begin());
}

ResultCode write_stored_value(RequestChannel& channel, const StoredValue& value, std::span<const std::byte> data) {
  const auto kept = data.first(std::min<std::size_t>(data.size(), value.length));
  return send_record(channel, record_header(value.name, value.type, kept.size()), kept);
}

ResultCode write_device_description(RequestChannel& channel, std::span<const std::byte> text) {
  // The byte count is capped at the DeviceDesc length, then cut to whole characters: an odd 7-byte
  // text gives 3 characters.
  const std::size_t chars = std::min<std::size_t>(text.size(), stored_value(u"DeviceDesc").length) / sizeof(char16_t);
  std::u16string description(chars, u'\0');
  std::memcpy(description.data(), text.data(), chars * sizeof(char16_t));
  std::replace(description.begin(), description.end(), u'/', u'-');
  // The last kept character is overwritten with 0, so a text that reaches the cap loses its final
  // character.
  if (!description.empty()) description.back() = u'\0';
  const auto data = std::as_bytes(std::span(description.data(), description.size()));
  return write_stored_value(channel, stored_value(u"DeviceDesc"), data);
}

}  // namespace zyn::dll
