// The C loader for hosts: a board's "DriverName" read from the system
// database, the library loaded by that name with the platform's loader rules,
// and its DriverInitialize called with the host's table.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/database.h"
#include "platform/state_dir.h"
#include "platform/user/library_loader.h"
#include "platform/user/registry.h"
#include "zyn48io_host.h"

// What ZynHostLoad and ZynHostLoadNamed hand to C callers: it owns the loaded library until
// ZynHostUnload deletes it, and it stores the file path as text so ZynHostLibraryFile can return a
// pointer that lives as long as the record.
struct ZynHostLibrary {
  std::unique_ptr<zyn::user::LoadedLibrary> library;
  std::string file;
};

namespace {

constexpr std::u16string_view kFamilyPath = u"SYSTEM\\CurrentControlSet\\Services\\KORVEX";
// DriverName must have this value type; a value of any other type counts as not found.
constexpr std::uint32_t kTextType = 1;
// read_driver_name refuses device numbers outside 0 to this before it opens anything.
constexpr std::int32_t kHighestDeviceNumber = 1023;

// Opening the database creates it; a host that only looks must not.
bool database_exists() {
  // A file system error, such as a directory that cannot be read, counts as no database instead of
  // throwing.
  std::error_code error;
  return std::filesystem::exists(zyn::platform::state_directory() / zyn::reg::Database::kFileName, error);
}

std::u16string device_key_path(std::int32_t device_number) {
  std::array<char, 16> name{};
  // Device 7 gives "\Device007": the number is padded to at least three digits.
  std::snprintf(name.data(), name.size(), "\\Device%03d", static_cast<int>(device_number));
  std::u16string path(kFamilyPath);
  // The name is plain ASCII, so each byte widens to one UTF-16 unit.
  for (const char* c = name.data(); *c != '\0'; ++c) path.push_back(static_cast<char16_t>(*c));
  return path;
}

// "Device007" -> 7; -1 for any other key name.
std::int32_t device_number_of(const std::u16string& name) {
  constexpr std::u16string_view kPrefix = u"Device";
  // Only exactly three digits after the prefix match: "Device07" and "Device0071" both give -1.
  if (name.size() != kPrefix.size() + 3 || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  std::int32_t number = 0;
  for (std::size_t i = kPrefix.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return -1;
    number = number * 10 + (name[i] - u'0');
  }
  return number;
}

// Encodes one code point as one to four UTF-8 bytes, chosen by its range; a lone surrogate from
// to_utf8 is encoded like any other value below 0x10000.
void append_utf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    // Above 0xFFFF: for example, U+1F600 gives F0 9F 98 80.
    text.push_back(static_cast<char>(0xF0 | (code >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::string to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is passed on alone.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    append_utf8(out, code);
  }
  return out;
}

// The board key's DriverName: 0, or 2 when there is no database, key or text value.
std::uint32_t read_driver_name(std::int32_t device_number, std::u16string& name) {
  // A number out of range or a missing database file answers not found without opening the
  // database, since opening it would create it.
  if (device_number < 0 || device_number > kHighestDeviceNumber || !database_exists())
    return ZYN_HOST_ERROR_NOT_FOUND;
  zyn::user::RegistryKey key;
  if (zyn::user::RegistryKey::open(device_key_path(device_number), key) != zyn::win::kSuccess)
    return ZYN_HOST_ERROR_NOT_FOUND;
  // Only min(length, 512) of these bytes are used below, so the name is at most 256 UTF-16 units.
  std::vector<std::byte> data(512);
  zyn::user::ValueInfo info;
  if (key.query_value(u"DriverName", data, info) != zyn::win::kSuccess || info.type != kTextType)
    return ZYN_HOST_ERROR_NOT_FOUND;
  // The byte length is halved to UTF-16 units, and an odd trailing byte is dropped: a length of 11
  // gives 5 units.
  name.assign(std::min<std::size_t>(info.length, data.size()) / 2, u'\0');
  std::memcpy(name.data(), data.data(), name.size() * 2);
  // The name ends at its first null unit, so a stored terminator and anything after it are
  // dropped; a name that is then empty counts as not found.
  name.erase(std::find(name.begin(), name.end(), u'\0'), name.end());
  return name.empty() ? ZYN_HOST_ERROR_NOT_FOUND : 0;
}

}  // namespace

extern "C" {

uint32_t ZynHostListBoards(int32_t* numbers, uint32_t capacity, uint32_t* count) {
  // A null numbers array is allowed only with capacity 0, which asks for the count alone.
  if (count == nullptr || (numbers == nullptr && capacity != 0)) return ZYN_HOST_ERROR_INVALID_ARGUMENT;
  *count = 0;
  if (!database_exists()) return ZYN_HOST_ERROR_NOT_FOUND;
  std::vector<std::int32_t> found;
  zyn::user::RegistryKey family;
  // A missing family key is no error: the list is then empty and the call succeeds with count 0.
  if (zyn::user::RegistryKey::open(kFamilyPath, family) == zyn::win::kSuccess) {
    std::u16string name;
    for (std::uint32_t index = 0; family.enumerate_subkey(index, name) == zyn::win::kSuccess; ++index) {
      // Subkeys not named "Device" plus three digits are skipped.
      if (const std::int32_t number = device_number_of(name); number >= 0) found.push_back(number);
    }
  }
  std::sort(found.begin(), found.end());
  *count = static_cast<uint32_t>(found.size());
  // count always holds the full number found, so a caller whose capacity is short gets the lowest
  // numbers, the buffer-too-small error, and the size to retry with.
  std::copy_n(found.begin(), std::min<std::size_t>(found.size(), capacity), numbers);
  return found.size() > capacity ? ZYN_HOST_ERROR_BUFFER_TOO_SMALL : 0;
}

uint32_t ZynHostDriverName(int32_t device_number, char* name, uint32_t capacity, uint32_t* length) {
  if (length == nullptr || (name == nullptr && capacity != 0)) return ZYN_HOST_ERROR_INVALID_ARGUMENT;
  std::u16string wide;
  if (const std::uint32_t error = read_driver_name(device_number, wide); error != 0) return error;
  const std::string text = to_utf8(wide);
  *length = static_cast<uint32_t>(text.size() + 1);
  if (capacity < text.size() + 1) return ZYN_HOST_ERROR_BUFFER_TOO_SMALL;
  std::memcpy(name, text.c_str(), text.size() + 1);
  return 0;
}

uint32_t ZynHostLoad(int32_t device_number, uint32_t table_size, void** table, ZynHostLibrary** library) {
  if (library == nullptr) return ZYN_HOST_ERROR_INVALID_ARGUMENT;
  *library = nullptr;
  // library is cleared before table is checked, so every failure after the first check leaves it
  // null.
  if (table == nullptr) return ZYN_HOST_ERROR_INVALID_ARGUMENT;
  std::u16string name;
  if (const std::uint32_t error = read_driver_name(device_number, name); error != 0) return error;
  // Until release, the unique_ptr owns the record, so any early return below destroys the record
  // and its loaded library.
  auto loaded = std::make_unique<ZynHostLibrary>();
  if (const zyn::win::ErrorCode error = zyn::user::LoadedLibrary::load(name, loaded->library); error != 0)
    return error;
  using Initialize = ZynResult (*)(uint32_t, void**);
  // DriverInitialize is looked up by name and called with the caller's table; a result other than
  // OK is passed back as the error itself.
  const auto initialize = reinterpret_cast<Initialize>(loaded->library->procedure("DriverInitialize"));
  if (initialize == nullptr) return ZYN_HOST_ERROR_NO_ENTRY_POINT;
  if (const ZynResult result = initialize(table_size, table); result != ZYN_RESULT_OK) return result;
  // The path is copied only after initialization succeeds, just before ownership passes to the
  // caller.
  loaded->file = loaded->library->file().string();
  *library = loaded.release();
  return 0;
}

// Loads a library by name alone, with no database lookup and no DriverInitialize call.
uint32_t ZynHostLoadNamed(const char* name, ZynHostLibrary** library) {
  if (library == nullptr) return ZYN_HOST_ERROR_INVALID_ARGUMENT;
  *library = nullptr;
  if (name == nullptr) return ZYN_HOST_ERROR_INVALID_ARGUMENT;
  // Library names are ASCII file names; anything else answers no file.
  const std::string_view text(name);
  if (text.empty() || std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return ZYN_HOST_ERROR_MODULE_NOT_FOUND;
  auto loaded = std::make_unique<ZynHostLibrary>();
  // Each ASCII byte widens to one UTF-16 unit for the loader.
  if (const zyn::win::ErrorCode error = zyn::user::LoadedLibrary::load(std::u16string(text.begin(), text.end()),
                                                                       loaded->library);
      error != 0)
    return error;
  loaded->file = loaded->library->file().string();
  *library = loaded.release();
  return 0;
}

void* ZynHostProcedure(const ZynHostLibrary* library, const char* name) {
  // A null library or name answers null instead of being passed on.
  if (library == nullptr || name == nullptr) return nullptr;
  return library->library->procedure(name);
}

// A null library gives an empty string, never null, so callers can print the result directly.
const char* ZynHostLibraryFile(const ZynHostLibrary* library) { return library == nullptr ? "" : library->file.c_str(); }

// Deleting the record destroys the library it owns; a null pointer does nothing.
void ZynHostUnload(ZynHostLibrary* library) { delete library; }

const char* ZynHostErrorText(uint32_t error) {
  switch (error) {
    case 0: return "success";
    case ZYN_HOST_ERROR_NOT_FOUND: return "not found in the system database";
    case ZYN_HOST_ERROR_INVALID_ARGUMENT: return "invalid argument";
    case ZYN_HOST_ERROR_BUFFER_TOO_SMALL: return "buffer too small";
    case ZYN_HOST_ERROR_MODULE_NOT_FOUND: return "no library file answers the name";
    case ZYN_HOST_ERROR_NO_ENTRY_POINT: return "the library has no DriverInitialize";
    case ZYN_HOST_ERROR_BAD_LIBRARY: return "the library file cannot be loaded";
    // Codes at or above ZYN_RESULT_WARN_ADJUSTED are taken to be results that ZynHostLoad passed
    // back from DriverInitialize.
    default: return error >= ZYN_RESULT_WARN_ADJUSTED ? "DriverInitialize refused the host table" : "unknown error";
  }
}

}  // extern "C"
