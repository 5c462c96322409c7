#include "platform/kernel/register_window_cache.h"

#include <atomic>

#include "platform/kernel/kernel_state.h"

namespace zyn::kf {
namespace {

// Register-window unmappings (and kernel ends) so far in this process.
std::atomic<std::uint64_t> unmappings{0};

struct RememberedWindow {
  std::uint64_t unmappings = ~std::uint64_t{0};  // matches no count: nothing remembered yet
  std::uintptr_t start = 0;
  std::size_t length = 0;
  BusDevice* bus = nullptr;
  std::size_t window = 0;
  std::uint64_t window_offset = 0;  // of start
};

thread_local RememberedWindow remembered;

}  // namespace

bool remembered_window_target(std::uintptr_t address, unsigned width, WindowTarget& target) {
  if (remembered.unmappings != unmappings.load(std::memory_order_acquire)) return false;
  const std::uintptr_t offset = address - remembered.start;  // below start wraps to beyond length
  if (offset > remembered.length || width > remembered.length - offset) return false;
  target = WindowTarget{remembered.bus, remembered.window, remembered.window_offset + offset};
  return true;
}

void remember_window(const Region& region) {
  remembered = RememberedWindow{unmappings.load(std::memory_order_acquire), region.start, region.length,
                                region.bus, region.window, region.fd_offset};
}

void forget_remembered_windows() { unmappings.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace zyn::kf
