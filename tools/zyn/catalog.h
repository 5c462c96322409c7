#pragma once
// The properties and events zyn knows by name: one catalog (doc/catalog.txt)
// gives each its identifier (from the public header), the object that answers
// it, the form of its value, its access, unit and help; the command line's
// names and help and the manual pages come from it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

enum class PropertyAccess {
  Read,         // read only
  Write,        // the board's value, or with --stored the stored copy
  StoredWrite,  // read in every mode; written to the stored copy only
  Stored,       // exists only as a stored setting: read and written with --stored
};

struct PropertyInfo {
  std::string_view name;  // "description"
  std::uint32_t id;
  ObjectKind object;
  ValueForm form;
  PropertyAccess access;
  std::string_view unit;
  std::string_view summary;

  bool writable() const { return access != PropertyAccess::Read; }
};

// A family of events: identifier = base + step * K for K below count.
struct EventFamily {
  std::string_view prefix;  // "di-interrupt"
  std::string_view name;    // "di-interrupt:K"
  std::uint32_t base;
  std::uint32_t step;
  std::uint32_t count;
  ObjectKind object;
  std::string_view summary;
};

struct EventInfo {
  std::string name;  // "di-interrupt:3"
  std::uint32_t id;
  ObjectKind object;
};

std::span<const PropertyInfo> property_catalog();
std::span<const EventFamily> event_catalog();
std::string_view object_name(ObjectKind object);

// By name (case and '-' / '_' do not matter), or by identifier on `object`;
// an identifier without its object is resolved when one object answers it.
// Throws UsageError that says why when it names no property zyn knows.
PropertyInfo find_property(std::string_view name_or_id, std::optional<ObjectKind> object);

// "di-interrupt:3", "property-changed" or an identifier. Throws UsageError
// naming the events there are when it names none of them.
EventInfo find_event(std::string_view name_or_id);

// The help texts the command line shows for the catalog.
std::string property_help();
std::string event_help();

}  // namespace zyn::cli
