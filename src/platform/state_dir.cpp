/*
 * Picks the platform's state directory from the environment and the effective user, and creates it
 * on demand; ensure_state_directory calls state_directory, so both follow the same order of
 * choices.
 */
#include "platform/state_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace zyn::platform {

namespace {

// An unset variable and an empty one both give an empty path, so the callers fall through to their
// next choice.
std::filesystem::path non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  return value;
}

}  // namespace

std::filesystem::path state_directory() {
  if (auto root = non_empty_env("ZYN_ROOT"); !root.empty()) return root;
  if (::geteuid() == 0) return "/var/lib/zyn";
  if (auto xdg = non_empty_env("XDG_STATE_HOME"); !xdg.empty()) return xdg / "zyn";
  if (auto home = non_empty_env("HOME"); !home.empty()) return home / ".local/state/zyn";
  // The last resort when no usable HOME is set: uid 1000 gives <temp>/zyn-1000, one directory per
  // user.
  return std::filesystem::temp_directory_path() / ("zyn-" + std::to_string(::geteuid()));
}

std::filesystem::path ensure_state_directory() {
  auto dir = state_directory();
  std::error_code ec;
  // create_directories returns true only when it made something, so an existing directory keeps
  // its mode; a failure returns false and sets ec.
  if (std::filesystem::create_directories(dir, ec)) {
    ::chmod(dir.c_str(), 0700);
  }
  if (ec) throw std::filesystem::filesystem_error("cannot create state directory", dir, ec);
  return dir;
}

}  // namespace zyn::platform
