#pragma once
// Loading a library by the name a registry value gives it, as a host loads the
// board's library from the "DriverName" value ("Zyn48io.DLL").
//
// The name is taken without its extension and matched without regard to case
// against the files "lib<name>.so" and "<name>.so" in, in this order:
//   1. each folder of the environment variable ZYN_LIBRARY_PATH (':'-separated);
//   2. the folder of the running program;
//   3. the folder of the platform library itself: where the package keeps its
//      libraries, installed (P/lib) or built (<build>/lib).
// So "Zyn48io.DLL" loads libZyn48io.so. Loading runs the library's entry
// (process attach) before load() returns.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/user/module.h"
#include "platform/win_error.h"

namespace zyn::user {

// The errors of a load: no file answers the name, or the file is no loadable library.
inline constexpr win::ErrorCode kModuleNotFound = 126;
inline constexpr win::ErrorCode kBadExeFormat = 193;

class LoadedLibrary {
 public:
  // 0; kModuleNotFound when no file answers the name; kBadExeFormat when the
  // file found cannot be loaded.
  static win::ErrorCode load(std::u16string_view name, std::unique_ptr<LoadedLibrary>& library);

  // Unloads the library (its process detach runs when the last load goes).
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // The address of an exported entry point; null when the library has none by that name.
  void* procedure(const char* name) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  LoadedLibrary(void* handle, std::filesystem::path file) : handle_(handle), file_(std::move(file)) {}

  void* handle_;
  std::filesystem::path file_;
};

// The file a library name resolves to; empty when none does.
std::filesystem::path find_library_file(std::u16string_view name);

}  // namespace zyn::user
