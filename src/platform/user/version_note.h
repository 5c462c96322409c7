#pragma once
// The version note a binary carries, built at compile time. The CMake helper
// zyn_add_version_block generates one translation unit per binary that places
//   ZYN_VERSION_NOTE((version_note::Source{...}))
// in the binary's section .note.zyn.version.
//
// Note layout (little-endian, as every ELF note): name size 4, descriptor size,
// type 1, name "ZYN\0", then the descriptor:
//   u32 x 6   the fixed information (signature, structure version, file version
//             most and least significant words, product version likewise)
//   u16 x 2   the translation: language, code page
//   u32       the number of texts
//   per text: u16 name length, name bytes, u16 value length, value bytes (UTF-8)
// padded with zeros to a multiple of 4 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyn::user::version_note {

inline constexpr std::uint32_t kNoteType = 1;
inline constexpr std::string_view kNoteName{"ZYN\0", 4};
inline constexpr std::string_view kSectionName = ".note.zyn.version";
// The translation every block carries: US English, Unicode.
inline constexpr std::uint16_t kLanguage = 0x0409;
inline constexpr std::uint16_t kCodePage = 1200;
inline constexpr std::size_t kFixedWords = 6;
inline constexpr std::size_t kTextCount = 4;

struct Source {
  std::array<std::uint16_t, 4> file_version;
  std::array<std::uint16_t, 4> product_version;
  std::string_view file_version_text;
  std::string_view description;
  std::string_view product_version_text;
  std::string_view product_name;

  constexpr std::array<std::string_view, kTextCount * 2> texts() const {
    return {"FileVersion", file_version_text, "FileDescription", description,
            "ProductVersion", product_version_text, "ProductName", product_name};
  }
};

constexpr std::size_t padded(std::size_t n) { return (n + 3) / 4 * 4; }

constexpr std::size_t descriptor_size(const Source& source) {
  std::size_t size = kFixedWords * 4 + 4 + 4;
  for (std::string_view text : source.texts()) size += 2 + text.size();
  return size;
}

constexpr std::size_t note_size(const Source& source) {
  return 12 + kNoteName.size() + padded(descriptor_size(source));
}

template <std::size_t Size>
struct Note {
  alignas(4) std::array<unsigned char, Size> bytes{};
};

template <std::size_t Size>
constexpr Note<Size> build(const Source& source) {
  Note<Size> note;
  std::size_t at = 0;
  auto put8 = [&](std::uint32_t v) { note.bytes[at++] = static_cast<unsigned char>(v & 0xFFu); };
  auto put16 = [&](std::uint32_t v) {
    put8(v);
    put8(v >> 8);
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFFu);
    put16(v >> 16);
  };
  auto word = [](std::uint16_t high, std::uint16_t low) {
    return static_cast<std::uint32_t>(high) << 16 | low;
  };
  put32(static_cast<std::uint32_t>(kNoteName.size()));
  put32(static_cast<std::uint32_t>(descriptor_size(source)));
  put32(kNoteType);
  for (char c : kNoteName) put8(static_cast<unsigned char>(c));
  put32(0xFEEF04BD);
  put32(0x00010000);
  put32(word(source.file_version[0], source.file_version[1]));
  put32(word(source.file_version[2], source.file_version[3]));
  put32(word(source.product_version[0], source.product_version[1]));
  put32(word(source.product_version[2], source.product_version[3]));
  put16(kLanguage);
  put16(kCodePage);
  put32(kTextCount);
  for (std::string_view text : source.texts()) {
    put16(static_cast<std::uint32_t>(text.size()));
    for (char c : text) put8(static_cast<unsigned char>(c));
  }
  return note;
}

}  // namespace zyn::user::version_note

// Places the version note of the binary being built (one per binary).
#define ZYN_VERSION_NOTE(source)                                                            \
  namespace {                                                                               \
  constexpr ::zyn::user::version_note::Source kZynVersionSource = source;                   \
  [[gnu::used, gnu::section(".note.zyn.version"), gnu::aligned(4)]] constexpr auto kZynVersionNote = \
      ::zyn::user::version_note::build<::zyn::user::version_note::note_size(kZynVersionSource)>( \
          kZynVersionSource);                                                               \
  }
