#pragma once
// Version texts of the package's files, from the version block each binary
// carries, and their delivery as UTF-16 text properties.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result_code.h"
#include "platform/user/module.h"

namespace zyn::dll {

// The file's version text: the FileVersion text of its first translation, or
// else "a.b.c.d" from its fixed version information; none without a version
// block. At most 259 characters.
std::optional<std::u16string> file_version_string(const std::filesystem::path& file);

// The version of the board's kernel driver file; ResultConfigNotFound when the
// file cannot be found or carries no version.
ResultCode read_driver_version(std::int32_t device_number, std::u16string& text);
// The version of a loaded module's file; ResultConfigNotFound when it has none.
ResultCode read_library_version(user::ModuleHandle module, std::u16string& text);

// Delivers a text as UTF-16 with its terminator: `length` (the capacity in
// bytes) receives the full length; a null buffer asks for the length only; a
// short buffer receives nothing and gives ResultBufferTooSmall.
ResultCode deliver_whole_text(const std::u16string& text, std::uint32_t& length, std::byte* buffer);

}  // namespace zyn::dll
