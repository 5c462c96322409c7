/*
 * Checks whether text is one complete JSON document with a small recursive-descent parser that
 * validates and builds no values. Parser keeps one cursor, at_, into the text; each rule moves it
 * past what it accepts and returns false at the first mismatch, with no backtracking. document
 * requires one value with only whitespace around it, so any trailing text fails.
 */
#include "json_check.h"

#include <cctype>
#include <cstring>

namespace zyn::cli_test {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool document() {
    space();
    if (!value()) return false;
    space();
    return at_ == text_.size();
  }

 private:
  bool value() {
    space();
    // Empty or whitespace-only input fails here.
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return object();
      case '[': return array();
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      // Any other first character goes to number, which fails unless it finds digits.
      default: return number();
    }
  }
  bool object() {
    // Skips the '{' that value already matched.
    ++at_;
    space();
    if (take('}')) return true;
    do {
      space();
      // Keys must be strings; a comma demands another member, so {"a":1,} fails.
      if (!string()) return false;
      space();
      if (!take(':') || !value()) return false;
      space();
    } while (take(','));
    return take('}');
  }
  bool array() {
    ++at_;
    space();
    if (take(']')) return true;
    do {
      if (!value()) return false;
      // A comma demands another value, so [1,] fails.
      space();
    } while (take(','));
    return take(']');
  }
  bool string() {
    if (!take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      // Raw control characters are rejected; they must be escaped.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (at_ >= text_.size()) return false;
        const char escaped = text_[at_++];
        if (escaped == 'u') {
          for (int i = 0; i < 4; ++i)
            if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_++]))) return false;
        } else if (std::strchr("\"\\/bfnrt", escaped) == nullptr) {
          return false;
        }
      }
    }
    return take('"');
  }
  // "-1.5e+3" passes as '-', "1", '.', "5", 'e', '+', "3"; "1." fails because digits must follow
  // the point.
  bool number() {
    const std::size_t begin = at_;
    take('-');
    if (!digits()) return false;
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      // At most one sign after the exponent letter.
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return at_ > begin;
  }
  bool digits() {
    const std::size_t begin = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ > begin;
  }
  bool word(std::string_view expected) {
    // substr stops at the end of the text, so a cut-off "tru" compares unequal and fails.
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Only space, tab, carriage return and newline count as whitespace.
  void space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool is_json(std::string_view text) { return Parser(text).document(); }

}  // namespace zyn::cli_test
