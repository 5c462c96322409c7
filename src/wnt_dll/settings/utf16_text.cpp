/*
 * Converts between UTF-16 and UTF-8 one code point at a time, putting U+FFFD in place of anything
 * that cannot be converted. utf8_of stops at the first zero unit and joins a high surrogate with a
 * low one that follows it. utf16_of decodes each UTF-8 sequence from its lead byte and checks the
 * continuation bytes, overlong forms, range and surrogates before writing one or two UTF-16 units.
 */
#include "wnt_dll/settings/utf16_text.h"

namespace zyn::settings {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // Example: U+1F600 becomes 0xF600; its top 10 bits, 0x3D, give 0xD83D, and its low 10 bits,
    // 0x200, give 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

// The length of the UTF-8 sequence a lead byte starts and its payload bits; 0 for a byte that starts none.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Leads 0xC0 and 0xC1 are left out because every two-byte sequence they start would be overlong.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string utf8_of(std::span<const char16_t> text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    const char32_t c = text[i];
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      // A surrogate half without its partner becomes U+FFFD, whether it is a high half with no low
      // half after it or a low half on its own.
      append_utf8(out, is_high_surrogate(c) || is_low_surrogate(c) ? kReplacement : c);
    }
  }
  return out;
}

std::u16string utf16_of(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = sequence_length(lead);
    // An invalid lead, or a sequence cut off by the end of the text, gives one U+FFFD and moves on
    // by a single byte, so the bytes after it are decoded again.
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
      append_utf16(out, kReplacement);
      ++i;
      continue;
    }
    // The lead keeps its low 7 - length bits: for length 3, 0x7F >> 3 = 0x0F keeps 4 bits.
    char32_t c = static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = valid && (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Two-byte overlongs are already ruled out by the lead range. Values past U+10FFFF are caught
    // here, because a lead of 0xF4 can still decode up to 0x13FFFF.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF));
    if (!valid || overlong || is_high_surrogate(c) || is_low_surrogate(c)) {
      append_utf16(out, kReplacement);
      ++i;
      continue;
    }
    append_utf16(out, c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace zyn::settings
