#pragma once
// A small JSON document model for the tool's --json output: null, booleans,
// numbers, strings, arrays and objects that keep the order of their members.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zyn::cli {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;

  Json() = default;
  Json(bool value) : value_(value) {}
  Json(int value) : value_(std::int64_t{value}) {}
  Json(std::int64_t value) : value_(value) {}
  Json(std::uint32_t value) : value_(std::int64_t{value}) {}
  Json(std::uint64_t value) : value_(value) {}
  Json(double value) : value_(value) {}
  Json(const char* text) : value_(std::string(text)) {}
  Json(std::string text) : value_(std::move(text)) {}
  Json(std::string_view text) : value_(std::string(text)) {}
  Json(Array array) : value_(std::move(array)) {}

  static Json object() { Json json; json.value_ = Object{}; return json; }
  static Json array() { return Json(Array{}); }

  // Appends a member to an object.
  Json& set(std::string name, Json value);
  // Appends an element to an array.
  Json& push(Json value);

  const Object* as_object() const { return std::get_if<Object>(&value_); }
  const Array* as_array() const { return std::get_if<Array>(&value_); }
  const std::string* as_string() const { return std::get_if<std::string>(&value_); }
  bool is_null() const { return std::holds_alternative<std::monostate>(value_); }

  // Compact JSON text.
  std::string dump() const;
  // Readable text of a scalar (strings unquoted); JSON text for the others.
  std::string text() const;

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> value_;
};

}  // namespace zyn::cli
