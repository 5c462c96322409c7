/*
 * Looks properties and events up by name or identifier in the rows of catalog_rows.inc, and builds
 * the help texts from the same rows. Names match after case is folded and underscores become
 * hyphens. An argument whose first character is a digit is read as an identifier. An event family
 * covers the identifiers base + step × K for K below count, so identifier lookups undo that sum
 * and name lookups compute it.
 */
#include "catalog.h"

#include <cctype>
#include <sstream>

#include "text.h"
#include "tool_error.h"
#include "zyn48io.h"

namespace zyn::cli {

namespace {

#include "catalog_rows.inc"

// "A_B" folds to "a-b", so either spelling finds the same row.
std::string folded(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only the first character decides, so the rest of a numeric argument is left to parse_unsigned.
bool is_number(std::string_view text) {
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
}

// Lists every family for error messages. A single event shows its base, as "name (base)". A family
// with base 100, step 2 and name "x:K" shows "x:K (100+2K)", and a step of 1 leaves out the 2.
std::string event_list() {
  std::string text;
  for (const EventFamily& family : kEventRows) {
    text += (text.empty() ? "" : ", ") + std::string(family.name) + " (" + std::to_string(family.base);
    if (family.count > 1) {
      text += "+" + (family.step > 1 ? std::to_string(family.step) : std::string()) +
              std::string(family.name.substr(family.name.find(':') + 1));
    }
    text += ")";
  }
  return text;
}

}  // namespace

std::span<const PropertyInfo> property_catalog() { return kPropertyRows; }
std::span<const EventFamily> event_catalog() { return kEventRows; }

std::string_view object_name(ObjectKind object) {
  switch (object) {
    case ObjectKind::Device: return "device";
    case ObjectKind::Dio: return "dio";
    case ObjectKind::Counter: return "counter";
  }
  // Reached only by a value outside the three enumerators.
  return "device";
}

PropertyInfo find_property(std::string_view name_or_id, std::optional<ObjectKind> object) {
  // The first row whose folded name matches wins, provided its object matches when one is given.
  if (!is_number(name_or_id)) {
    const std::string wanted = folded(name_or_id);
    for (const PropertyInfo& info : kPropertyRows)
      if (folded(info.name) == wanted && (!object || info.object == *object)) return info;
    throw UsageError("unknown property '" + std::string(name_or_id) +
                     (object ? "' of the " + std::string(object_name(*object)) : std::string("'")) +
                     " (see `zyn prop --help` for the names)");
  }
  const auto id = static_cast<std::uint32_t>(parse_unsigned(name_or_id, 0xFFFFFFFF, "property"));
  std::vector<PropertyInfo> answering;
  for (const PropertyInfo& info : kPropertyRows)
    if (info.id == id && (!object || info.object == *object)) answering.push_back(info);
  if (answering.size() == 1) return answering.front();
  // With an object given, an identifier that did not match exactly one row gets a generic writable
  // entry whose value is shown as bytes.
  if (object) {
    // An identifier zyn has no name for, asked of the object given: its value as bytes.
    return PropertyInfo{"property", id, *object, ValueForm::Bytes, PropertyAccess::Write, "", ""};
  }
  // Without an object, an identifier no row has cannot be routed to any object.
  if (answering.empty()) {
    throw UsageError("property " + std::to_string(id) +
                     " is not in zyn's catalog, so its object is not known: say which object answers it with "
                     "--object device, dio or counter");
  }
  // Several objects answer this identifier, so each is named with its property name, and the user
  // picks one with --object.
  std::string objects;
  for (const PropertyInfo& info : answering)
    objects += (objects.empty() ? "" : " and ") + std::string(object_name(info.object)) + " (" +
               std::string(info.name) + ")";
  throw UsageError("property " + std::to_string(id) + " is answered by " + objects +
                   ": say which with --object");
}

EventInfo find_event(std::string_view name_or_id) {
  if (is_number(name_or_id)) {
    const auto id = static_cast<std::uint32_t>(parse_unsigned(name_or_id, 0xFFFFFFFF, "event"));
    for (const EventFamily& family : kEventRows) {
      // Reverses base + step × K. With base 100, step 2 and count 8, identifier 106 gives offset 6
      // and K 3, while 105 matches no member. A step of 0 matches only the base itself.
      if (id < family.base) continue;
      const std::uint32_t offset = id - family.base;
      const std::uint32_t k = family.step == 0 ? 0 : offset / family.step;
      if ((family.step == 0 ? offset == 0 : offset % family.step == 0) && k < family.count) {
        return {family.count > 1 ? std::string(family.prefix) + ":" + std::to_string(k) : std::string(family.prefix),
                id, family.object};
      }
    }
    throw UsageError("event " + std::string(name_or_id) + " is none of the board's events: " + event_list());
  }
  const std::size_t colon = name_or_id.find(':');
  const std::string_view prefix = name_or_id.substr(0, colon);
  for (const EventFamily& family : kEventRows) {
    if (prefix != family.prefix) continue;
    // A single event takes no number: "prefix:1" breaks out to the unknown-event error. A family
    // needs a number, and it is limited to count - 1.
    if (family.count == 1) {
      if (colon != std::string_view::npos) break;
      return {std::string(family.prefix), family.base, family.object};
    }
    if (colon == std::string_view::npos) {
      throw UsageError("event '" + std::string(name_or_id) + "' needs its number: " + std::string(family.name));
    }
    const auto k = static_cast<std::uint32_t>(
        parse_unsigned(name_or_id.substr(colon + 1), family.count - 1, std::string(prefix) + " number"));
    // The returned name is the text as typed, and the identifier is base + step × K.
    return {std::string(name_or_id), family.base + family.step * k, family.object};
  }
  throw UsageError("unknown event '" + std::string(name_or_id) + "': " + event_list() + ", or an identifier");
}

std::string property_help() {
  std::ostringstream text;
  text << "Properties (NAME [ID] object, access: what it holds):\n";
  for (const PropertyInfo& info : kPropertyRows) {
    text << "  " << info.name << " [" << info.id << "] " << object_name(info.object);
    switch (info.access) {
      case PropertyAccess::Read: break;
      case PropertyAccess::Write: text << ", writable"; break;
      case PropertyAccess::StoredWrite: text << ", written with --stored"; break;
      case PropertyAccess::Stored: text << ", stored setting only (--stored)"; break;
    }
    text << ": " << info.summary;
    if (!info.unit.empty()) text << " (" << info.unit << ")";
    text << "\n";
  }
  return text.str();
}

std::string event_help() {
  std::ostringstream text;
  text << "Events (NAME (identifier) object: when it is signalled):\n";
  for (const EventFamily& family : kEventRows) {
    // For a single event without a colon, find gives npos and npos + 1 wraps to 0, so letter is
    // the whole name. letter is used only when count > 1.
    const std::string_view letter = family.name.substr(family.name.find(':') + 1);
    text << "  " << family.name << " (" << family.base;
    if (family.count > 1) text << " + " << family.step << "*" << letter << ", " << letter << " < " << family.count;
    text << ") " << object_name(family.object) << ": " << family.summary << "\n";
  }
  return text.str();
}

}  // namespace zyn::cli
