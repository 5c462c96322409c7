/*
 * Turns a library name from the system database into a file and loads it with dlopen.
 * find_library_file reduces the name to an ASCII base without folders or extension. It then tries
 * each folder from search_folders in order: those of ZYN_LIBRARY_PATH, the running program's
 * folder, then the folder of the module holding this code. find_in looks for lib<base>.so before
 * <base>.so, comparing names in ASCII lower case. A LoadedLibrary owns the dlopen handle and calls
 * dlclose when destroyed.
 */
#include "platform/user/library_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/user/library_entry.h"
#include "platform/user/module.h"

namespace zyn::user {

namespace {

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The name without folders and extension, as ASCII; empty when it is not plain.
std::string base_name(std::u16string_view name) {
  if (const std::size_t slash = name.find_last_of(u"\\/"); slash != std::u16string_view::npos)
    name = name.substr(slash + 1);
  // Zyn48io.DLL becomes Zyn48io; a dot at the very start is kept, so .profile stays whole.
  if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos && dot != 0) name = name.substr(0, dot);
  std::string narrow;
  for (char16_t c : name) {
    // A single character outside 0x20 to 0x7E rejects the whole name, and no folder is then
    // searched.
    if (c == 0 || c > 0x7E || c < 0x20) return {};
    narrow.push_back(static_cast<char>(c));
  }
  return narrow;
}

std::vector<std::filesystem::path> search_folders() {
  std::vector<std::filesystem::path> folders;
  if (const char* list = std::getenv("ZYN_LIBRARY_PATH")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      // An empty element, from a leading or doubled colon, is skipped; when no colon follows, the
      // rest is the last folder.
      if (colon != 0) folders.emplace_back(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  std::error_code error;
  if (const auto program = std::filesystem::read_symlink("/proc/self/exe", error); !error)
    folders.push_back(program.parent_path());
  std::filesystem::path own_file;
  if (module_file_name(module_containing(reinterpret_cast<const void*>(&find_library_file)), own_file) ==
      win::kSuccess)
    folders.push_back(own_file.parent_path());
  return folders;
}

std::filesystem::path find_in(const std::filesystem::path& folder, const std::string& base) {
  // Each wanted name rescans the whole folder, so lib<base>.so wins over <base>.so in the same
  // folder.
  const std::string wanted[] = {lower("lib" + base + ".so"), lower(base + ".so")};
  std::error_code error;
  for (const auto& wanted_name : wanted) {
    // With the error_code form, a folder that cannot be read yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (lower(entry.path().filename().string()) == wanted_name && entry.is_regular_file(error)) return entry.path();
    }
  }
  return {};
}

}  // namespace

std::filesystem::path find_library_file(std::u16string_view name) {
  const std::string base = base_name(name);
  if (base.empty()) return {};
  for (const auto& folder : search_folders()) {
    if (auto file = find_in(folder, base); !file.empty()) return file;
  }
  return {};
}

win::ErrorCode LoadedLibrary::load(std::u16string_view name, std::unique_ptr<LoadedLibrary>& library) {
  note_thread();
  // Reset first, so the caller holds null on every failure.
  library.reset();
  std::filesystem::path file = find_library_file(name);
  if (file.empty()) return kModuleNotFound;
  // With RTLD_NOW, unresolved symbols fail the load here, and that failure is answered as
  // kBadExeFormat.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return kBadExeFormat;
  library.reset(new LoadedLibrary(handle, std::move(file)));
  return win::kSuccess;
}

LoadedLibrary::~LoadedLibrary() { ::dlclose(handle_); }

void* LoadedLibrary::procedure(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace zyn::user
