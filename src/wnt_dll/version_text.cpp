/*
 * Reads a file's version block. It prefers the FileVersion string of the first listed translation
 * and falls back to a dotted version built from the fixed file information. The driver and library
 * readers differ only in how they find the file path, and both report any failure as
 * ResultConfigNotFound. deliver_whole_text hands a text out, either answering a length query or
 * copying the whole text.
 */
#include "wnt_dll/version_text.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/user/version_block.h"
#include "wnt_dll/registry_locations.h"

namespace zyn::dll {
namespace {

constexpr std::size_t kVersionTextChars = 260;  // with the terminator

// Widens byte by byte; it is used only for the ASCII texts this file formats.
std::u16string widen(std::string_view text) { return {text.begin(), text.end()}; }

std::u16string translation_path(const user::Translation& translation) {
  std::array<char, 64> path{};
  // Language and code page are printed as four hex digits each: 0x0409 and 0x04B0 give
  // \StringFileInfo\040904B0\FileVersion.
  std::snprintf(path.data(), path.size(), "\\StringFileInfo\\%04X%04X\\FileVersion", translation.language,
                translation.code_page);
  return widen(path.data());
}

std::u16string fixed_version(const user::FixedFileInfo& info) {
  std::array<char, 64> text{};
  // Splits each 32-bit half into its high and low 16 bits: file_version_ms 0x00020001 and
  // file_version_ls 0x00030004 give 2.1.3.4.
  std::snprintf(text.data(), text.size(), "%u.%u.%u.%u", info.file_version_ms >> 16, info.file_version_ms & 0xFFFFu,
                info.file_version_ls >> 16, info.file_version_ls & 0xFFFFu);
  return widen(text.data());
}

std::optional<std::u16string> translated_version(const user::VersionBlock& block) {
  std::span<const user::Translation> translations;
  if (!block.query_translations(u"\\VarFileInfo\\Translation", translations) || translations.empty())
    return std::nullopt;
  std::u16string_view text;
  if (!block.query_text(translation_path(translations.front()), text)) return std::nullopt;
  // Capped at 259 characters, so the text fits 260 characters with its terminator.
  return std::u16string(text.substr(0, kVersionTextChars - 1));
}

}  // namespace

std::optional<std::u16string> file_version_string(const std::filesystem::path& file) {
  user::VersionBlock block;
  if (user::VersionBlock::read(file, block) != win::kSuccess) return std::nullopt;
  if (auto text = translated_version(block)) return text;
  user::FixedFileInfo info;
  if (!block.query_fixed(u"\\", info)) return std::nullopt;
  return fixed_version(info);
}

ResultCode read_driver_version(std::int32_t device_number, std::u16string& text) {
  std::filesystem::path file;
  if (read_driver_file(device_number, file) != ResultOk) return ResultConfigNotFound;
  auto version = file_version_string(file);
  if (!version) return ResultConfigNotFound;
  text = std::move(*version);
  return ResultOk;
}

ResultCode read_library_version(user::ModuleHandle module, std::u16string& text) {
  std::filesystem::path file;
  if (user::module_file_name(module, file) != win::kSuccess) return ResultConfigNotFound;
  auto version = file_version_string(file);
  if (!version) return ResultConfigNotFound;
  text = std::move(*version);
  return ResultOk;
}

ResultCode deliver_whole_text(const std::u16string& text, std::uint32_t& length, std::byte* buffer) {
  // The length counts bytes, terminator included: a 5-character text needs 12.
  const auto full = static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t));
  const std::uint32_t capacity = length;
  // The full length is written back before the checks, so both a length query and a too-small
  // buffer tell the caller how much to allocate.
  length = full;
  if (buffer == nullptr) return ResultOk;
  if (capacity < full) return ResultBufferTooSmall;
  std::memcpy(buffer, text.c_str(), full);
  return ResultOk;
}

}  // namespace zyn::dll
