#pragma once
// The platform's state directory: the registry database, the boards' flash
// images and the kernel host's socket live here.
#include <filesystem>

namespace zyn::platform {

// ZYN_ROOT when set; otherwise /var/lib/zyn for root and the per-user state
// directory ($XDG_STATE_HOME/zyn or ~/.local/state/zyn) for other users.
std::filesystem::path state_directory();

// state_directory(), created (with parents, mode 0700 for new folders) if absent.
std::filesystem::path ensure_state_directory();

}  // namespace zyn::platform
