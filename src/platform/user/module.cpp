#include "platform/user/module.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include "platform/state_dir.h"
#include "platform/user/library_entry.h"

namespace zyn::user {

namespace {

// The program's own module: the one holding its program headers.
bool is_program(ModuleHandle module) {
  Dl_info info{};
  const auto headers = reinterpret_cast<const void*>(::getauxval(AT_PHDR));
  return headers != nullptr && ::dladdr(headers, &info) != 0 && info.dli_fbase == module;
}

}  // namespace

ModuleHandle module_containing(const void* address) {
  note_thread();
  Dl_info info{};
  if (::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

win::ErrorCode module_file_name(ModuleHandle module, std::filesystem::path& path) {
  note_thread();
  path.clear();
  Dl_info info{};
  if (module == nullptr || ::dladdr(module, &info) == 0 || info.dli_fbase != module) return win::kInvalidHandle;
  // The program may have been started by a relative name; its file is /proc/self/exe.
  const std::filesystem::path file =
      is_program(module) || info.dli_fname == nullptr ? "/proc/self/exe" : info.dli_fname;
  std::error_code error;
  path = std::filesystem::canonical(file, error);
  if (error) path = std::filesystem::absolute(file, error);
  return win::kSuccess;
}

std::filesystem::path system_directory() {
  note_thread();
  return platform::state_directory() / "System32";
}

}  // namespace zyn::user
