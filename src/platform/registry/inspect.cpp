/*
 * Turns command-line key paths into local-machine paths, opens them through Database, and renders
 * what subkeys() and values() return as plain listings or as registry-file text. Every entry point
 * goes through open_for_reading(), which turns an error code into one err line, and report(),
 * which does the same for a status. Value data is shown in a typed form only when it round-trips
 * exactly (text through text_data(), numbers as exactly 4 bytes); anything else falls back to hex,
 * so no byte is hidden.
 */
#include "platform/registry/inspect.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/registry/names.h"

namespace zyn::reg {

namespace {

constexpr std::string_view kHiveName = "HKEY_LOCAL_MACHINE";
constexpr std::size_t kHexBytesPerLine = 24;

// The local-machine path named by a command-line path, in the form
// open_machine_key() takes.
std::u16string hive_path(std::string_view path) {
  // Bad UTF-8 in the argument becomes U+FFFD, so this step never fails. Example:
  // "/REGISTRY/machine/SYSTEM/Foo/" becomes "\REGISTRY\machine\SYSTEM\Foo\"; the prefix strip
  // leaves "\SYSTEM\Foo\", the leading backslash goes and trailing ones are trimmed, giving
  // "SYSTEM\Foo". A prefix counts only when followed by a backslash or the end, so
  // "HKEY_LOCAL_MACHINEX" is passed on unchanged.
  auto text = name_from_utf8(path);
  std::replace(text.begin(), text.end(), u'/', u'\\');
  std::u16string_view rest = text;
  if (strip_path_prefix(rest, u"\\REGISTRY\\MACHINE") || strip_path_prefix(rest, u"HKEY_LOCAL_MACHINE")) {
    if (!rest.empty()) rest.remove_prefix(1);
  }
  while (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  return std::u16string(rest);
}

bool open_for_reading(Database& db, std::string_view path, Key& key, std::ostream& err) {
  const auto error = db.open_machine_key(hive_path(path), key);
  if (error == win::kSuccess) return true;
  if (error == win::kFileNotFound) {
    err << "no key " << path << "\n";
  } else if (error == win::kInvalidParameter) {
    err << "malformed key path: " << path << "\n";
  } else {
    err << "cannot read the system database (error " << error << ")\n";
  }
  return false;
}

bool report(nt::Status status, std::ostream& err) {
  // Any status other than success counts as a failure here; the number is printed zero-padded to
  // eight hex digits.
  if (status == nt::kSuccess) return true;
  err << "cannot read the system database (status 0x" << std::hex << std::setw(8) << std::setfill('0')
      << status << std::dec << ")\n";
  return false;
}

std::string in_quotes(std::u16string_view text) {
  std::ostringstream out;
  out << '"';
  // Escaping works on UTF-8 bytes: a quote or backslash gets a backslash, control bytes and DEL
  // become \xNN (a zero character gives \x00), and bytes from 0x80 up pass through, so non-ASCII
  // text stays readable.
  for (const char ch : display_utf8(text)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out << '\\' << ch;
    } else if (c < 0x20 || c == 0x7F) {
      out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << unsigned{c} << std::dec;
    } else {
      out << ch;
    }
  }
  out << '"';
  return out.str();
}

std::string hex_bytes(std::span<const std::byte> data, std::string_view separator) {
  std::ostringstream out;
  out << std::hex << std::setfill('0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i != 0) out << separator;
    out << std::setw(2) << std::to_integer<unsigned>(data[i]);
  }
  return out.str();
}

std::string hex32(std::uint32_t number) {
  std::ostringstream out;
  out << std::hex << std::setw(8) << std::setfill('0') << number;
  return out.str();
}

// Text exactly as text_data() writes it, or without the terminating zero.
std::optional<std::u16string> exact_text(std::span<const std::byte> data) {
  auto text = text_from_data(data);
  if (!text) return std::nullopt;
  const auto stored = text_data(*text);
  const auto span = std::span<const std::byte>(stored);
  // For "ab", both 61 00 62 00 00 00 and 61 00 62 00 pass; 61 00 00 00 62 00 decodes to "a", whose
  // encodings are 4 or 2 bytes long, so it is refused and shown as hex. first() is sound because
  // text_data() always appends two zero bytes.
  if (std::ranges::equal(data, span) || std::ranges::equal(data, span.first(span.size() - 2))) return text;
  return std::nullopt;
}

std::string shown_name(const std::u16string& name) { return name.empty() ? "(default)" : display_utf8(name); }

std::string shown_data(const Value& value) {
  if (value.type == kText) {
    if (auto text = exact_text(value.data)) return "text    " + in_quotes(*text);
  }
  if (value.type == kNumber) {
    if (auto number = number_from_data(value.data)) {
      // For example 42 shows as "number  42 (0x0000002a)".
      return "number  " + std::to_string(*number) + " (0x" + hex32(*number) + ")";
    }
  }
  std::string type = value.type == kBytes ? "bytes" : "type " + std::to_string(value.type);
  // Pads to at least 8 columns with at least one space: "bytes" gets three spaces, "type 7" two,
  // "type 1234" one, lining up with the 8-column "text" and "number" labels above.
  type.resize(std::max<std::size_t>(type.size() + 1, 8), ' ');
  return type + hex_bytes(value.data, " ");
}

std::string exported_hex(const Value& value) {
  std::string out = value.type == kBytes ? "hex:" : "hex(" + std::to_string(value.type) + "):";
  // Lines hold 24 bytes; each break is a comma, a backslash, a newline and two spaces of indent,
  // so 30 bytes give one line of 24 and a continuation of 6. Empty data gives only the prefix,
  // such as "hex:".
  for (std::size_t first = 0; first < value.data.size(); first += kHexBytesPerLine) {
    if (first != 0) out += ",\\\n  ";
    const auto count = std::min(kHexBytesPerLine, value.data.size() - first);
    out += hex_bytes(std::span<const std::byte>(value.data).subspan(first, count), ",");
  }
  return out;
}

std::string exported_data(const Value& value) {
  if (value.type == kText) {
    if (auto text = exact_text(value.data)) return in_quotes(*text);
  }
  if (value.type == kNumber) {
    // For example 42 exports as dword:0000002a; a number of another length, or text that does not
    // round-trip, falls through to hex with its type kept as hex(N).
    if (auto number = number_from_data(value.data)) return "dword:" + hex32(*number);
  }
  return exported_hex(value);
}

}  // namespace

int list_keys(Database& db, std::string_view path, std::ostream& out, std::ostream& err) {
  Key key;
  if (!open_for_reading(db, path, key, err)) return 1;
  std::vector<std::u16string> names;
  if (!report(db.subkeys(key, names), err)) return 1;
  for (const auto& name : names) out << display_utf8(name) << "\n";
  return 0;
}

int show_values(Database& db, std::string_view path, std::ostream& out, std::ostream& err) {
  Key key;
  if (!open_for_reading(db, path, key, err)) return 1;
  std::vector<Value> values;
  if (!report(db.values(key, values), err)) return 1;
  std::size_t width = 0;
  // The width is the longest shown name in UTF-8 bytes, which is what setw pads by; two more give
  // the gap before the data.
  for (const auto& value : values) width = std::max(width, shown_name(value.name).size());
  for (const auto& value : values) {
    out << std::left << std::setw(static_cast<int>(width + 2)) << shown_name(value.name) << shown_data(value) << "\n";
  }
  return 0;
}

int export_tree(Database& db, std::string_view path, std::ostream& out, std::ostream& err) {
  Key top;
  if (!open_for_reading(db, path, top, err)) return 1;
  // The section header uses the normalized path, so "hkey_local_machine/SYSTEM" exports as
  // [HKEY_LOCAL_MACHINE\SYSTEM] and the hive root as [HKEY_LOCAL_MACHINE].
  const auto top_path = display_utf8(hive_path(path));
  // Depth first, each key before its subkeys, in enumeration order; an explicit
  // stack keeps deep trees off the call stack.
  std::vector<std::pair<Key, std::string>> pending{{top, top_path.empty() ? std::string(kHiveName)
                                                                          : std::string(kHiveName) + "\\" + top_path}};
  while (!pending.empty()) {
    auto [key, name] = std::move(pending.back());
    pending.pop_back();
    std::vector<Value> values;
    std::vector<std::u16string> subkeys;
    // Each listing is its own read, so the tree as a whole is not one snapshot; a subkey removed
    // between listing and opening makes open_subkey() report a status and the export stop with
    // part of its output already written.
    if (!report(db.values(key, values), err) || !report(db.subkeys(key, subkeys), err)) return 1;
    out << "[" << name << "]\n";
    for (const auto& value : values) {
      // The default value (empty name) is written as @; others as quoted names with the same
      // escaping as text data.
      out << (value.name.empty() ? "@" : in_quotes(value.name)) << "=" << exported_data(value) << "\n";
    }
    out << "\n";
    // Subkeys are pushed in reverse so that popping from the back visits them in enumeration
    // order.
    for (auto sub = subkeys.rbegin(); sub != subkeys.rend(); ++sub) {
      Key child;
      if (!report(db.open_subkey(key, *sub, Disposition::kOpenExisting, child), err)) return 1;
      pending.emplace_back(child, name + "\\" + display_utf8(*sub));
    }
  }
  return 0;
}

}  // namespace zyn::reg
