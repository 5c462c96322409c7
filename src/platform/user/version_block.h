#pragma once
// File version information. Every binary of the package carries a version block
// (an ELF note named "ZYN" in section .note.zyn.version, built by version_note.h
// and added by the CMake helper zyn_add_version_block), read here from the file
// without loading it.
//
// The block holds the fixed version information, one translation (language,
// code page) and the version texts of that translation (FileVersion,
// FileDescription, ProductVersion, ProductName). Queries name a sub-block by path:
//   "\"                                     the fixed information
//   "\VarFileInfo\Translation"              the translations
//   "\StringFileInfo\<LLLLCCCC>\<name>"     a text; LLLL the language and CCCC the
//                                           code page in hexadecimal (any case)
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win_error.h"

namespace zyn::user {

struct FixedFileInfo {
  static constexpr std::uint32_t kSignature = 0xFEEF04BD;
  std::uint32_t signature = kSignature;
  std::uint32_t struct_version = 0x00010000;
  // Most significant word: major << 16 | minor; least significant: build << 16 | revision.
  std::uint32_t file_version_ms = 0;
  std::uint32_t file_version_ls = 0;
  std::uint32_t product_version_ms = 0;
  std::uint32_t product_version_ls = 0;
};

struct Translation {
  std::uint16_t language = 0;
  std::uint16_t code_page = 0;
};

class VersionBlock {
 public:
  // The version block of a file: 0; 2 when the file does not exist; 1813 when
  // it carries no (well-formed) version block.
  static win::ErrorCode read(const std::filesystem::path& file, VersionBlock& block);

  // Each query is false when the path names no sub-block of that kind.
  bool query_fixed(std::u16string_view path, FixedFileInfo& info) const;
  bool query_translations(std::u16string_view path, std::span<const Translation>& translations) const;
  bool query_text(std::u16string_view path, std::u16string_view& text) const;

  // Decodes the descriptor of a version note (see version_note.h); false when
  // it is malformed.
  bool decode(std::span<const std::byte> data);

 private:
  FixedFileInfo fixed_;
  std::vector<Translation> translations_;
  std::vector<std::pair<std::u16string, std::u16string>> texts_;
};

inline constexpr win::ErrorCode kResourceTypeNotFound = 1813;

}  // namespace zyn::user
