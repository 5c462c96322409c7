/*
 * Converts between UTF-16 and UTF-8 and parses command-line numbers, throwing UsageError that
 * names the argument's role and text when input does not fit. The integer parsers share one path:
 * parse_signed strips a leading minus, has parse_unsigned read the magnitude, then range-checks
 * the signed value. The formatting helpers render bytes and words as fixed-width hexadecimal or
 * bit strings.
 */
#include "text.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "tool_error.h"

namespace zyn::cli {

std::string to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one combines into one code point: D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // An unpaired surrogate of either kind becomes U+FFFD, so every output byte sequence is
      // encodable.
      c = 0xFFFD;
    }
    // Encodes in one to four bytes by range; for example 0xE9 becomes C3 A9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone; a continuation byte (80..BF) in lead position
    // gives 0 and is refused.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) throw UsageError("the text is not valid UTF-8");
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) throw UsageError("the text is not valid UTF-8");
      c = (c << 6) | (next & 0x3F);
    }
    i += length;
    // Code points past 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving D83D
    // and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::uint64_t parse_unsigned(std::string_view text, std::uint64_t limit, std::string_view what) {
  int base = 10;
  std::string_view digits = text;
  // A prefix counts only with at least one character after it, so "0x" alone is read as decimal
  // and fails at the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
    base = 2;
    digits.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Empty text, more than 64 bits, trailing characters and values above limit all get the same
  // message.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > limit) {
    throw UsageError(std::string(what) + ": '" + std::string(text) + "' is not a number from 0 to " +
                     std::to_string(limit));
  }
  return value;
}

std::int64_t parse_signed(std::string_view text, std::int64_t low, std::int64_t high, std::string_view what) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::uint64_t magnitude =
      parse_unsigned(negative ? text.substr(1) : text, static_cast<std::uint64_t>(INT64_MAX), what);
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < low || value > high) {
    throw UsageError(std::string(what) + ": '" + std::string(text) + "' is not a number from " + std::to_string(low) +
                     " to " + std::to_string(high));
  }
  return value;
}

double parse_real(std::string_view text, std::string_view what) {
  double value = 0;
  // from_chars in its general format accepts fixed and scientific notation, ignores the locale,
  // and refuses a leading '+'.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string(what) + ": '" + std::string(text) + "' is not a number");
  }
  return value;
}

std::vector<std::string> split_list(const std::vector<std::string>& words) {
  std::vector<std::string> items;
  for (const std::string& word : words) {
    std::istringstream stream(word);
    // Empty pieces from doubled or trailing commas are dropped: "1,,0," gives "1" and "0".
    for (std::string item; std::getline(stream, item, ',');)
      if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::string hex_word(std::uint64_t value, int digits) {
  char text[24];
  // The width pads with zeros but never truncates; hex_word(0x5A, 4) gives "0x005A".
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string hex_byte(std::uint8_t value) { return hex_word(value, 2); }

std::string bits_of(std::uint8_t value) {
  std::string bits;
  for (int bit = 7; bit >= 0; --bit) bits += (value >> bit) & 1 ? '1' : '0';
  return bits;
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  char text[4];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(text, sizeof text, "%02X", byte);
    // The space goes only between bytes, so an empty span gives an empty string.
    out += (out.empty() ? "" : " ") + std::string(text);
  }
  return out;
}

}  // namespace zyn::cli
