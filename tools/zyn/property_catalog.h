#pragma once
// The properties the tool knows by name: the identifiers of the public header
// with the object that answers them and the form of their value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zyn::cli {

enum class ObjectKind { Device, Dio, Counter };

enum class ValueForm {
  Int32,        // one signed 32-bit number
  UInt32,       // one unsigned 32-bit number
  Text,         // UTF-16 text with its terminator
  Addresses,    // 64-bit addresses
  Int32List,    // signed 32-bit numbers
  Bytes,        // bytes, one per port
  Channels,     // one byte per DI channel, eight per port
  Words,        // unsigned 32-bit numbers, one per channel
  Seconds,      // doubles in seconds, one per channel
  PeriodRange,  // two 32-bit numbers, then the shortest and the longest period in seconds
};

struct PropertyInfo {
  std::string_view name;  // "description"
  std::uint32_t id;
  ObjectKind object;
  ValueForm form;
  bool writable;
  std::string_view summary;
};

std::span<const PropertyInfo> property_catalog();
// By name (case and '-' / '_' do not matter) or by identifier on `object`.
std::optional<PropertyInfo> find_property(std::string_view name_or_id, std::optional<ObjectKind> object);
std::string_view object_name(ObjectKind object);

}  // namespace zyn::cli
