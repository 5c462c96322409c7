#include "platform/user/companion_module.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/user/library_entry.h"
#include "platform/user/module.h"

namespace zyn::user {

void* companion_entry(const void* beside, const char* file_name, const char* entry) {
  note_thread();
  std::filesystem::path module_file;
  if (module_file_name(module_containing(beside), module_file) != win::kSuccess) return nullptr;
  const std::filesystem::path file = module_file.parent_path() / file_name;
  // Never unloaded: windows and threads of the library may outlive any caller.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return nullptr;
  return ::dlsym(handle, entry);
}

}  // namespace zyn::user
