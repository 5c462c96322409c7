#pragma once
// The board keeps its texts (model name, description, versions, location) as
// UTF-16; the windows show UTF-8. Both directions, for the dialog and its pages.
#include <span>
#include <string>
#include <string_view>

namespace zyn::settings {

// The characters up to the first zero character or the end of `text`. A lone
// surrogate half is shown as U+FFFD.
std::string utf8_of(std::span<const char16_t> text);
// `text` as UTF-16 (without terminator); malformed bytes become U+FFFD.
std::u16string utf16_of(std::string_view text);

}  // namespace zyn::settings
