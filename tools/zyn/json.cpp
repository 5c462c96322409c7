/*
 * Serialises the Json variant to compact JSON text and builds objects and arrays by appending.
 * dump recurses through arrays and objects, escaping strings with write_string and formatting
 * doubles with number_text. text gives a readable rendering for places where a value is printed
 * rather than emitted as JSON.
 */
#include "json.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zyn::cli {

namespace {

void write_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string number_text(double value) {
  // JSON has no NaN or infinity, so those become null.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // Twelve significant digits: 1.0/3 gives 0.333333333333, 1e20 gives 1e+20 and 2.5 gives 2.5.
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

}  // namespace

Json& Json::set(std::string name, Json value) {
  auto* members = std::get_if<Object>(&value_);
  if (members == nullptr) throw std::logic_error("JSON set on a non-object");
  // Appends without looking for an existing member, so setting the same name twice writes it
  // twice, in call order.
  members->emplace_back(std::move(name), std::move(value));
  return *this;
}

Json& Json::push(Json value) {
  auto* elements = std::get_if<Array>(&value_);
  if (elements == nullptr) throw std::logic_error("JSON push on a non-array");
  elements->push_back(std::move(value));
  return *this;
}

std::string Json::dump() const {
  std::string out;
  std::visit(
      [&out](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, double>) {
          out += number_text(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          write_string(out, value);
        } else if constexpr (std::is_same_v<T, Array>) {
          out += '[';
          for (std::size_t i = 0; i < value.size(); ++i) out += (i ? "," : "") + value[i].dump();
          out += ']';
        } else if constexpr (std::is_same_v<T, Object>) {
          out += '{';
          for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) out += ',';
            write_string(out, value[i].first);
            out += ':' + value[i].second.dump();
          }
          out += '}';
        } else {
          // The remaining alternatives are the two integer kinds, printed exactly by
          // std::to_string.
          out += std::to_string(value);
        }
      },
      value_);
  return out;
}

std::string Json::text() const {
  if (const auto* text = as_string()) return *text;
  if (const auto* elements = as_array()) {
    std::string out;
    // Elements are rendered recursively and joined with one space, so ["a", 2, ["b", true]] gives
    // a 2 b true. The separator is skipped while the output is still empty, so ["", "x"] gives
    // just x.
    for (const Json& element : *elements) out += (out.empty() ? "" : " ") + element.text();
    return out;
  }
  // Numbers, booleans, null and objects fall back to their JSON text.
  return dump();
}

}  // namespace zyn::cli
