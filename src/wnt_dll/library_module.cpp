#include "wnt_dll/library_module.h"

namespace zyn::dll {
namespace {

user::ModuleHandle this_module = nullptr;

}  // namespace

// Holds the module handle the entry stores at process attach; null before then.
user::ModuleHandle library_module() { return this_module; }
void set_library_module(user::ModuleHandle module) { this_module = module; }

}  // namespace zyn::dll
