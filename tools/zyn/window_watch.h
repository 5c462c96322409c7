#pragma once
// Watching a window of the X display this process runs on.
#include <cstdint>

namespace zyn::cli {

// Waits until the X11 window is destroyed (or is gone already), or until
// Ctrl-C or a termination request arrives. False when the display cannot be reached.
bool wait_until_destroyed(std::uintptr_t window);

}  // namespace zyn::cli
