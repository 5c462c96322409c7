/*
 * Turns raw property bytes from the library into a PropertyValue with JSON and readable text, and
 * turns command-line words back into bytes for writing. read_property picks the handle with
 * object_handle and asks the library twice, once for the size and once for the data. It then hands
 * the bytes to decode_property, which switches on the property's ValueForm. encode_property
 * accepts the text that decode_property prints, so a value shown by a read can be typed back, and
 * write_property sends those bytes to the board or to the stored copy.
 */
#include "property_value.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

template <class T>
std::vector<T> elements(const std::vector<std::uint8_t>& bytes) {
  // Trailing bytes that do not fill a whole element are dropped, so 7 bytes give one uint32_t and
  // an empty buffer gives an empty vector; memcpy lets the source have any alignment.
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

template <class T>
void append(std::vector<std::uint8_t>& bytes, T value) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
}

std::string seconds_text(double seconds) {
  std::ostringstream text;
  text << seconds << " s";
  return text.str();
}

template <class T, class Text>
void list_of(const std::vector<T>& values, Json& json, std::string& text, Text to_text) {
  json = Json::array();
  for (const T& value : values) {
    json.push(Json(value));
    text += (text.empty() ? "" : " ") + to_text(value);
  }
}

std::string property_label(const PropertyInfo& info) {
  return std::string(info.name) + " (" + std::to_string(info.id) + ")";
}

}  // namespace

// Device, and any value the switch does not name, goes to the device handle.
ZynHandle object_handle(BoardSession& board, ObjectKind object) {
  switch (object) {
    case ObjectKind::Dio: return board.dio();
    case ObjectKind::Counter: return board.counter();
    case ObjectKind::Device: break;
  }
  return board.device();
}

PropertyValue decode_property(const PropertyInfo& info, std::vector<std::uint8_t> bytes) {
  PropertyValue value;
  switch (info.form) {
    case ValueForm::Int32: {
      const auto numbers = elements<std::int32_t>(bytes);
      // A buffer shorter than four bytes reads as 0 rather than failing.
      const std::int32_t number = numbers.empty() ? 0 : numbers[0];
      value.json = Json(std::int64_t{number});
      value.text = std::to_string(number);
      break;
    }
    case ValueForm::UInt32: {
      const auto numbers = elements<std::uint32_t>(bytes);
      const std::uint32_t number = numbers.empty() ? 0 : numbers[0];
      value.json = Json(number);
      value.text = std::to_string(number) + " (" + hex_word(number, 1) + ")";
      break;
    }
    case ValueForm::Text: {
      auto units = elements<char16_t>(bytes);
      // Cuts at the first NUL unit, so the terminator and anything after it are not shown; with no
      // NUL every unit is kept.
      units.erase(std::find(units.begin(), units.end(), u'\0'), units.end());
      value.text = to_utf8(std::u16string(units.begin(), units.end()));
      value.json = Json(value.text);
      break;
    }
    case ValueForm::Addresses:
      value.json = Json::array();
      for (const std::uint64_t address : elements<std::uint64_t>(bytes)) {
        value.json.push(Json(hex_word(address, 8)));
        value.text += (value.text.empty() ? "" : " ") + hex_word(address, 8);
      }
      break;
    case ValueForm::Int32List:
      list_of(elements<std::int32_t>(bytes), value.json, value.text, [](std::int32_t v) { return std::to_string(v); });
      break;
    case ValueForm::Bytes:
      list_of(bytes, value.json, value.text, [](std::uint8_t v) { return hex_byte(v); });
      break;
    case ValueForm::Channels:
      // Eight channels per port, channel 0 of the port first.
      value.json = Json::array();
      // Channels of one port are not separated, and " | " goes before each later port. So 16 bytes
      // 1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,1 read "10100000 | 00000001", while the JSON keeps one
      // number per channel.
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        value.json.push(Json(std::uint32_t{bytes[i]}));
        if (i % 8 == 0) value.text += (i ? " | " : "");
        value.text += std::to_string(bytes[i]);
      }
      break;
    case ValueForm::Words:
      list_of(elements<std::uint32_t>(bytes), value.json, value.text, [](std::uint32_t v) { return std::to_string(v); });
      break;
    case ValueForm::Seconds:
      list_of(elements<double>(bytes), value.json, value.text, seconds_text);
      break;
    case ValueForm::PeriodRange: {
      // The two values sit at offsets 8 and 16, and the first 8 bytes are not read. A short buffer
      // is padded with zeros so both reads stay in bounds, missing parts show as 0, and the
      // padding also ends up in value.bytes.
      if (bytes.size() < 24) bytes.resize(24);
      double shortest = 0;
      double longest = 0;
      std::memcpy(&shortest, bytes.data() + 8, sizeof shortest);
      std::memcpy(&longest, bytes.data() + 16, sizeof longest);
      value.json = Json::object().set("shortest_s", shortest).set("longest_s", longest);
      value.text = seconds_text(shortest) + " to " + seconds_text(longest);
      break;
    }
  }
  value.bytes = std::move(bytes);
  return value;
}

PropertyValue read_property(BoardSession& board, const PropertyInfo& info, bool stored) {
  const EntryPoints& entries = board.entries();
  const ZynHandle handle = object_handle(board, info.object);
  auto read = [&](std::uint32_t capacity, void* buffer, std::uint32_t& length) {
    if (stored) {
      return HostLibrary::require(entries.property_read_from_registry, "ZynPropertyReadFromRegistry")(
          handle, info.id, capacity, buffer, &length);
    }
    return HostLibrary::require(entries.property_read, "ZynPropertyRead")(handle, info.id, capacity, buffer, &length,
                                                                          nullptr);
  };
  const std::string what = "board " + std::to_string(board.number()) + ": " + property_label(info);
  std::uint32_t length = 0;
  // The first call passes capacity 0 and no buffer only to learn the length, and its result must
  // pass check, which throws naming `what`. The second call reads into a buffer of exactly that
  // size; a zero length passes a null buffer.
  check(read(0, nullptr, length), what);
  std::vector<std::uint8_t> bytes(length);
  std::uint32_t delivered = length;
  check(read(length, bytes.empty() ? nullptr : bytes.data(), delivered), what);
  return decode_property(info, std::move(bytes));
}

std::vector<std::uint8_t> encode_property(const PropertyInfo& info, const std::vector<std::string>& words) {
  std::vector<std::uint8_t> bytes;
  const std::string label = property_label(info);
  // The words are joined with single spaces, stored as UTF-16 units and ended with one NUL unit.
  if (info.form == ValueForm::Text) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    for (const char16_t unit : to_utf16(joined)) append(bytes, unit);
    append(bytes, u'\0');
    return bytes;
  }
  // What `get` prints is taken back: values apart by commas, blanks or the
  // " | " between ports; a channel map gives one digit per channel.
  std::vector<std::string> items;
  // Each listed piece is split again on whitespace, so "1,2 3" and "1 2 3" give the same items.
  for (const std::string& listed : split_list(words)) {
    std::istringstream stream(listed);
    for (std::string item; stream >> item;) {
      if (item == "|") continue;
      // For a channel map an all-digit item becomes one item per digit, so "10100000" is eight
      // channels and "12" is two. An item with other characters, such as "0x1", stays whole.
      if (info.form == ValueForm::Channels && item.find_first_not_of("0123456789") == std::string::npos) {
        for (const char digit : item) items.emplace_back(1, digit);
        continue;
      }
      items.push_back(item);
    }
  }
  if (items.empty()) throw UsageError(label + ": give the value to write");
  for (const std::string& item : items) {
    // Each item adds one element of the form's width, so several items on an Int32 property give
    // several words. Other forms, such as Addresses, Int32List, Seconds and PeriodRange, are
    // refused at the first item.
    switch (info.form) {
      case ValueForm::Int32:
        append(bytes, static_cast<std::int32_t>(parse_signed(item, INT32_MIN, INT32_MAX, label)));
        break;
      case ValueForm::UInt32:
      case ValueForm::Words:
        append(bytes, static_cast<std::uint32_t>(parse_unsigned(item, 0xFFFFFFFF, label)));
        break;
      case ValueForm::Bytes:
      case ValueForm::Channels:
        bytes.push_back(static_cast<std::uint8_t>(parse_unsigned(item, 0xFF, label)));
        break;
      default:
        throw UsageError(label + " cannot be written from the command line");
    }
  }
  return bytes;
}

void write_property(BoardSession& board, const PropertyInfo& info, const std::vector<std::uint8_t>& bytes,
                    bool stored, bool notify) {
  const EntryPoints& entries = board.entries();
  const ZynHandle handle = object_handle(board, info.object);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const std::string what = "board " + std::to_string(board.number()) + ": writing " + property_label(info);
  // The stored copy has its own entry point with no notify argument, so notify only affects writes
  // to the board.
  if (stored) {
    check(HostLibrary::require(entries.property_write_to_registry, "ZynPropertyWriteToRegistry")(
              handle, info.id, length, bytes.data()),
          what);
  } else {
    check(HostLibrary::require(entries.property_write, "ZynPropertyWrite")(handle, info.id, length, bytes.data(),
                                                                           notify ? 1u : 0u),
          what);
  }
}

}  // namespace zyn::cli
