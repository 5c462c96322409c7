/*
 * Looks up the device class of a driver service in the system registry. The service key (the
 * Services path plus the service name) names a class GUID text, and the class key (the Class path
 * plus that GUID) gives the class name, its description and an optional property-page provider.
 * Every value is read as text through RegistryKey and narrowed to ASCII. When the result is not
 * found, info may still hold the GUID read before the class key turned out to be missing.
 */
#include "platform/user/device_class.h"

#include <vector>

#include "common/board_device_class.h"
#include "platform/registry/value_data.h"
#include "platform/user/registry.h"

namespace zyn::user {

namespace {

constexpr win::ErrorCode kNotFound = 2;
// Both paths end in a backslash, so a name appended directly forms the full subkey path.
constexpr std::u16string_view kServicesPath = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr std::u16string_view kClassPath = u"SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr std::size_t kTextBytes = 1024;

// Key and value names here are ASCII; anything else does not name a key of ours.
std::u16string widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::string narrow(std::u16string_view text) {
  std::string out;
  // Each UTF-16 unit of 0x80 or above becomes '?'.
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// A text value; empty when it is missing, no text or longer than kTextBytes.
std::string text_value(const RegistryKey& key, std::u16string_view name) {
  // query_value fills at most kTextBytes bytes; info.length is the part actually used, so only
  // that prefix is decoded.
  std::vector<std::byte> data(kTextBytes);
  ValueInfo info;
  if (key.query_value(name, data, info) != win::kSuccess || info.type != reg::kText) return {};
  const auto text = reg::text_from_data(std::span(data).first(info.length));
  return text ? narrow(*text) : std::string();
}

// Only spaces are trimmed, not tabs; text made only of spaces gives an empty string.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

win::ErrorCode service_device_class(std::string_view service, DeviceClassInfo& info) {
  info = {};
  // A backslash would let the name reach a deeper key (for example "a\b" opens subkey b of a), so
  // such names are refused.
  if (service.empty() || service.find('\\') != std::string_view::npos) return kNotFound;
  RegistryKey service_key;
  if (RegistryKey::open(std::u16string(kServicesPath) + widen(service), service_key) != win::kSuccess)
    return kNotFound;
  info.guid = text_value(service_key, kServiceClassValue);
  if (info.guid.empty() || info.guid.find('\\') != std::string::npos) return kNotFound;
  RegistryKey class_key;
  if (RegistryKey::open(std::u16string(kClassPath) + widen(info.guid), class_key) != win::kSuccess) return kNotFound;
  info.name = text_value(class_key, kClassValueName);
  info.description = text_value(class_key, kClassDescriptionValue);
  const std::string pages = text_value(class_key, kPropertyPagesValue);
  // The text is split at its first comma: " lib.dll , Entry" gives library "lib.dll" and entry
  // "Entry", while "lib.dll," leaves both provider fields empty.
  const std::size_t comma = pages.find(',');
  if (comma != std::string::npos) {
    std::string library = trimmed(std::string_view(pages).substr(0, comma));
    std::string entry = trimmed(std::string_view(pages).substr(comma + 1));
    if (!library.empty() && !entry.empty()) {
      info.provider_library = std::move(library);
      info.provider_entry = std::move(entry);
    }
  }
  // Success does not require name, description or provider; each may be empty.
  return 0;
}

}  // namespace zyn::user
