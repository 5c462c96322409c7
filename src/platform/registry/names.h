#pragma once
// Names and paths of the system database: checked, converted to the UTF-8 the
// file stores, and folded for case-insensitive lookup.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyn::reg {

inline constexpr std::size_t kMaxKeyNameLength = 255;     // UTF-16 units per key name
inline constexpr std::size_t kMaxValueNameLength = 16383;  // UTF-16 units per value name

// UTF-8 of a name; nothing when it holds a zero or an unpaired surrogate.
std::optional<std::string> name_to_utf8(std::u16string_view name);
// UTF-8 for display: unpaired surrogates become U+FFFD, zeros stay.
std::string display_utf8(std::u16string_view text);
// UTF-16 of a stored name; bytes that are not UTF-8 become U+FFFD.
std::u16string name_from_utf8(std::string_view name);
// The lookup form of a stored name: ASCII letters in lower case.
std::string folded(std::string_view utf8);

// The UTF-8 components of a backslash-separated key path ("" has none);
// nothing when a component is empty, too long or not a valid name.
std::optional<std::vector<std::string>> key_path_components(std::u16string_view path);

// Removes prefix (compared ignoring ASCII case) from the front of path when it
// is all of path or is followed by a backslash, which stays.
bool strip_path_prefix(std::u16string_view& path, std::u16string_view prefix);
// The components of what strip_path_prefix left: "" has none, "\a\b" has two,
// a lone "\" is malformed.
std::optional<std::vector<std::string>> rest_path_components(std::u16string_view rest);

}  // namespace zyn::reg
