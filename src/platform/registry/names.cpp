/*
 * Converts names between the UTF-16 callers use and the UTF-8 the file stores, folds stored names
 * for lookup, and splits key paths into checked components. name_to_utf8() refuses what cannot be
 * stored, while display_utf8() and name_from_utf8() never fail and substitute U+FFFD instead.
 * strip_path_prefix() leaves the separating backslash in place and rest_path_components() skips
 * it, so the two work as a pair.
 */
#include "platform/registry/names.h"

namespace zyn::reg {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void append_utf8(std::string& out, char32_t c) {
  auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(static_cast<unsigned char>(b))); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return;
  }
  // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits give 0xD83D and its low ten bits
  // give 0xDE00.
  c -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

// Decodes one UTF-8 sequence at in[pos], advancing pos; malformed input gives
// the replacement character and advances by one byte.
char32_t next_utf8(std::string_view in, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(in[pos]);
  // The lead byte fixes the length: 0xC3 has top bits 110 and gives 2; a continuation byte
  // (10xxxxxx) or 0xF8 and above gives 0 and is rejected.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > in.size()) {
    ++pos;
    return kReplacement;
  }
  // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(in[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (next & 0x3Fu);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms, values past U+10FFFF and encoded surrogates are refused; C0 80 decodes to 0,
  // below 0x80, so it yields one U+FFFD and then its lone 0x80 yields another.
  if (c < kSmallest[length] || c > 0x10FFFF || is_high_surrogate(c) || is_low_surrogate(c)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return c;
}

char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

std::optional<std::string> name_to_utf8(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    if (c == 0 || is_low_surrogate(c)) return std::nullopt;
    if (is_high_surrogate(c)) {
      if (i + 1 == name.size() || !is_low_surrogate(name[i + 1])) return std::nullopt;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which append_utf8 writes as four
      // bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00u);
    }
    append_utf8(out, c);
  }
  return out;
}

std::string display_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (is_low_surrogate(c)) {
      c = kReplacement;
    } else if (is_high_surrogate(c)) {
      c = (i + 1 < text.size() && is_low_surrogate(text[i + 1])) ? 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u)
                                                                 : kReplacement;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string name_from_utf8(std::string_view name) {
  std::u16string out;
  out.reserve(name.size());
  // Each byte yields at most one UTF-16 unit (four bytes make at most two), so the reserve is an
  // upper bound.
  for (std::size_t pos = 0; pos < name.size();) append_utf16(out, next_utf8(name, pos));
  return out;
}

std::string folded(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    // Bytes of non-ASCII characters are all 0x80 or above, so only ASCII letters change.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::vector<std::string>> key_path_components(std::u16string_view path) {
  std::vector<std::string> components;
  if (path.empty()) return components;
  while (true) {
    const auto end = path.find(u'\\');
    const auto part = path.substr(0, end);
    // The length limit counts UTF-16 units, before conversion. A leading, trailing or doubled
    // backslash makes an empty part and refuses the whole path: "a\b" gives two components, "a\"
    // gives nothing.
    if (part.empty() || part.size() > kMaxKeyNameLength) return std::nullopt;
    auto utf8 = name_to_utf8(part);
    if (!utf8) return std::nullopt;
    components.push_back(std::move(*utf8));
    if (end == std::u16string_view::npos) return components;
    path.remove_prefix(end + 1);
  }
}

bool strip_path_prefix(std::u16string_view& path, std::u16string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(path[i]) != ascii_lower(prefix[i])) return false;
  }
  // Example: prefix "\REGISTRY\MACHINE" matches "\registry\machine\SYSTEM" and leaves "\SYSTEM",
  // but does not match "\REGISTRY\MACHINEX".
  if (path.size() > prefix.size() && path[prefix.size()] != u'\\') return false;
  path.remove_prefix(prefix.size());
  return true;
}

std::optional<std::vector<std::string>> rest_path_components(std::u16string_view rest) {
  if (rest.empty()) return std::vector<std::string>{};
  // A lone backslash would otherwise pass as zero components, the same as an empty rest.
  if (rest.size() == 1) return std::nullopt;
  return key_path_components(rest.substr(1));
}

}  // namespace zyn::reg
