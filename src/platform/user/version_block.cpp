/*
 * Reads version information that a library carries in an ELF note and answers version-resource
 * style path queries on it. read opens the file, and read_note_section finds the section named
 * vn::kSectionName through the section-name string table. The Reader then walks the notes in that
 * section until one of type vn::kNoteType named vn::kNoteName decodes. decode takes the fixed
 * info, one translation and up to kMaxTexts name and value texts widened from UTF-8 to UTF-16. A
 * block is only replaced by a fully parsed one, and the queries compare ASCII letters without
 * case.
 */
#include "platform/user/version_block.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/user/library_entry.h"
#include "platform/user/version_note.h"

namespace zyn::user {

namespace {

namespace vn = version_note;

// Bounds on what a file may make this reader read.
constexpr std::size_t kMaxSections = 4096;
// The note section may hold up to 64 KiB, and the section-name table up to 16 times that, 1 MiB.
constexpr std::size_t kMaxNoteSection = 64 * 1024;
constexpr std::size_t kMaxTexts = 64;

template <class T>
bool read_at(std::ifstream& file, std::uint64_t offset, T& value) {
  // Copies sizeof(T) bytes from offset straight into value; a short read at the end of the file
  // answers false.
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(&value), sizeof value);
  return static_cast<bool>(file);
}

bool read_bytes(std::ifstream& file, std::uint64_t offset, std::size_t length, std::vector<std::byte>& bytes) {
  bytes.resize(length);
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  return static_cast<bool>(file);
}

// The contents of the section holding the version note; false when the file is
// no 64-bit little-endian ELF file or has no such section.
bool read_note_section(std::ifstream& file, std::vector<std::byte>& section) {
  Elf64_Ehdr header;
  if (!read_at(file, 0, header)) return false;
  // Checks the magic, the 64-bit class, little-endian data and the header entry size, and bounds
  // the loop below to 4096 section headers; e_shstrndx must name one of them.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shnum > kMaxSections || header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  auto section_header = [&](std::size_t index, Elf64_Shdr& entry) {
    return read_at(file, header.e_shoff + index * sizeof(Elf64_Shdr), entry);
  };
  Elf64_Shdr names;
  std::vector<std::byte> name_table;
  // The name table is read whole so that each section's sh_name can be resolved as an offset into
  // it.
  if (!section_header(header.e_shstrndx, names) || names.sh_size > kMaxNoteSection * 16 ||
      !read_bytes(file, names.sh_offset, static_cast<std::size_t>(names.sh_size), name_table)) {
    return false;
  }
  const std::string_view table(reinterpret_cast<const char*>(name_table.data()), name_table.size());
  for (std::size_t index = 0; index < header.e_shnum; ++index) {
    Elf64_Shdr entry;
    // A header that cannot be read, or whose name offset lies outside the table, is skipped rather
    // than failing the file.
    if (!section_header(index, entry) || entry.sh_name >= table.size()) continue;
    const std::string_view rest = table.substr(entry.sh_name);
    // A name ends at its NUL; one at the table's end without a NUL runs to the end.
    if (rest.substr(0, rest.find('\0')) != vn::kSectionName) continue;
    // The first section with the wanted name decides: a NOBITS or oversized one fails instead of
    // the search going on.
    if (entry.sh_type == SHT_NOBITS || entry.sh_size > kMaxNoteSection) return false;
    return read_bytes(file, entry.sh_offset, static_cast<std::size_t>(entry.sh_size), section);
  }
  return false;
}

class Reader {
 public:
  explicit Reader(std::span<const std::byte> data) : data_(data) {}
  bool u16(std::uint16_t& value) { return take(&value, sizeof value); }
  bool u32(std::uint32_t& value) { return take(&value, sizeof value); }
  bool text(std::string_view& value) {
    std::uint16_t length = 0;
    // at_ never exceeds the size, so the subtraction cannot wrap; a length past the end fails
    // without moving at_.
    if (!u16(length) || length > data_.size() - at_) return false;
    value = std::string_view(reinterpret_cast<const char*>(data_.data() + at_), length);
    at_ += length;
    return true;
  }
  std::span<const std::byte> take_span(std::size_t length) {
    // An overrun answers an empty span without advancing; read tells it from a real empty part by
    // comparing sizes.
    if (length > data_.size() - at_) return {};
    const auto part = data_.subspan(at_, length);
    at_ += length;
    return part;
  }

 private:
  bool take(void* value, std::size_t length) {
    if (length > data_.size() - at_) return false;
    std::memcpy(value, data_.data() + at_, length);
    at_ += length;
    return true;
  }
  std::span<const std::byte> data_;
  std::size_t at_ = 0;
};

// UTF-8 to UTF-16; false for malformed text.
bool widen(std::string_view text, std::u16string& wide) {
  wide.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
    // 11110xxx gives 4; a continuation byte or 0xF8 and above gives 0.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the lead's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    // Values past U+10FFFF and surrogate code points are refused.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    // Example: U+1F600 less 0x10000 is 0xF600, giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 +
    // 0x200 = 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return true;
}

char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool same(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// Any number of digits is accepted, and the empty string gives 0; query_text always passes exactly
// 8.
bool parse_hex(std::u16string_view digits, std::uint32_t& value) {
  value = 0;
  for (char16_t c : digits) {
    const char16_t f = fold(c);
    const int digit = f >= u'0' && f <= u'9' ? f - u'0' : f >= u'a' && f <= u'f' ? f - u'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

}  // namespace

win::ErrorCode VersionBlock::read(const std::filesystem::path& path, VersionBlock& block) {
  note_thread();
  std::ifstream file(path, std::ios::binary);
  if (!file) return win::kFileNotFound;
  std::vector<std::byte> section;
  if (!read_note_section(file, section)) return kResourceTypeNotFound;
  // The section holds notes one after another; the version note is named "ZYN".
  Reader notes(section);
  std::uint32_t name_size = 0, descriptor_size = 0, type = 0;
  // Each note is a 12-byte header of name size, descriptor size and type, followed by the name and
  // the descriptor, each padded by vn::padded.
  while (notes.u32(name_size) && notes.u32(descriptor_size) && notes.u32(type)) {
    const auto name = notes.take_span(vn::padded(name_size));
    const auto descriptor = notes.take_span(vn::padded(descriptor_size));
    // A truncated note ends the walk; a note of another type or name, or one that fails to decode,
    // is passed over.
    if (name.size() != vn::padded(name_size) || descriptor.size() != vn::padded(descriptor_size)) break;
    const std::string_view name_text(reinterpret_cast<const char*>(name.data()), name_size);
    // Only the first name_size and descriptor_size bytes count, leaving out the padding.
    if (type == vn::kNoteType && name_text == vn::kNoteName && block.decode(descriptor.first(descriptor_size))) {
      return win::kSuccess;
    }
  }
  return kResourceTypeNotFound;
}

bool VersionBlock::decode(std::span<const std::byte> data) {
  Reader reader(data);
  FixedFileInfo fixed;
  Translation translation;
  std::uint32_t count = 0;
  // The descriptor holds, in order, the signature (which must equal kSignature), the struct
  // version, the file and product versions as high and low words, one language and code-page pair,
  // then the text count, at most 64.
  if (!reader.u32(fixed.signature) || fixed.signature != FixedFileInfo::kSignature ||
      !reader.u32(fixed.struct_version) || !reader.u32(fixed.file_version_ms) || !reader.u32(fixed.file_version_ls) ||
      !reader.u32(fixed.product_version_ms) || !reader.u32(fixed.product_version_ls) ||
      !reader.u16(translation.language) || !reader.u16(translation.code_page) || !reader.u32(count) ||
      count > kMaxTexts) {
    return false;
  }
  // Texts fill a local vector, and the members are assigned only after every pair parsed, so a
  // failed decode leaves the block as it was.
  std::vector<std::pair<std::u16string, std::u16string>> texts(count);
  for (auto& [name, value] : texts) {
    std::string_view name_text, value_text;
    if (!reader.text(name_text) || !reader.text(value_text) || !widen(name_text, name) || !widen(value_text, value)) {
      return false;
    }
  }
  fixed_ = fixed;
  translations_ = {translation};
  texts_ = std::move(texts);
  return true;
}

bool VersionBlock::query_fixed(std::u16string_view path, FixedFileInfo& info) const {
  // Only the root path, a single backslash, answers, and it is compared exactly.
  if (path != u"\\") return false;
  info = fixed_;
  return true;
}

bool VersionBlock::query_translations(std::u16string_view path, std::span<const Translation>& translations) const {
  // Before any successful decode translations_ is empty, so this answers false.
  if (!same(path, u"\\VarFileInfo\\Translation") || translations_.empty()) return false;
  translations = translations_;
  return true;
}

bool VersionBlock::query_text(std::u16string_view path, std::u16string_view& text) const {
  constexpr std::u16string_view prefix = u"\\StringFileInfo\\";
  // The prefix must be followed by 8 hex digits, a backslash and at least one name character: 10
  // more characters in all.
  if (path.size() < prefix.size() + 10 || !same(path.substr(0, prefix.size()), prefix)) return false;
  const std::u16string_view rest = path.substr(prefix.size());
  std::uint32_t language_code_page = 0;
  // Example: rest 040904B0\Name parses to 0x040904B0, which matches a translation with language
  // 0x0409 and code page 0x04B0.
  if (rest[8] != u'\\' || !parse_hex(rest.substr(0, 8), language_code_page)) return false;
  const bool known = std::any_of(translations_.begin(), translations_.end(), [&](const Translation& t) {
    return (static_cast<std::uint32_t>(t.language) << 16 | t.code_page) == language_code_page;
  });
  if (!known) return false;
  const std::u16string_view name = rest.substr(9);
  // The first text whose name matches without ASCII case wins; the view answered points into
  // texts_ and lasts until the next successful decode or the block's destruction.
  for (const auto& [key, value] : texts_) {
    if (same(key, name)) {
      text = value;
      return true;
    }
  }
  return false;
}

}  // namespace zyn::user
