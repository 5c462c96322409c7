#pragma once
// The register window each thread reached last. The driver's busy waits read
// one register tens of thousands of times; with the window remembered, such a
// read finds its board and window offset without the regions lock and the
// region lookup. A remembered window is used only while no register window
// has been unmapped in the process since it was found, and no kernel has
// ended, so an access after an unmapping is looked up (and reported) as before.
#include <cstddef>
#include <cstdint>

namespace zyn::kf {

class BusDevice;
struct Region;

// Where a register access goes: a board window and the offset in it.
struct WindowTarget {
  BusDevice* bus = nullptr;
  std::size_t window = 0;
  std::uint64_t offset = 0;
};

// The target of the access of `width` bytes at `address` through this
// thread's remembered window; false when that window does not hold the whole
// access or may be gone.
bool remembered_window_target(std::uintptr_t address, unsigned width, WindowTarget& target);

// Remembers a register window this thread found; the regions lock is held.
void remember_window(const Region& region);

// Makes every thread's remembered window stale; called with the regions lock
// held exclusively when a register window is unmapped, and when a kernel ends.
void forget_remembered_windows();

}  // namespace zyn::kf
