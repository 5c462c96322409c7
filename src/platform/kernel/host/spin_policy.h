#pragma once
// When a thread that waits for another process spins instead of blocking.
// Spinning saves the wake-up of a blocked thread (a system call on each side
// and, when the waker is on another core, an interrupt between cores), but it
// takes a whole core: worth it only when another core is idle and the wait is
// likely short. So a waiter spins
//   - never on a machine (or an affinity mask) with one core,
//   - only while every runnable thread of the machine has a core of its own,
//   - at most twice as long as its waits have typically lasted, and not at all
//     once they typically last longer than kLongestSpin (blocking is cheaper).
#include <chrono>
#include <optional>
#include <string_view>

namespace zyn::host_protocol {

// Whether another core is idle now (looked at again every few milliseconds).
bool another_core_idle();

// The runnable threads of the machine from the text of /proc/loadavg
// ("0.52 0.58 0.59 3/512 12345": the fourth field's first number).
std::optional<unsigned> runnable_threads(std::string_view loadavg);

class AdaptiveSpin {
 public:
  static constexpr std::chrono::nanoseconds kLongestSpin{20'000};

  // How long to spin before blocking for the next wait.
  std::chrono::nanoseconds budget(bool core_idle) const;
  std::chrono::nanoseconds budget() const { return budget(another_core_idle()); }
  // How long a wait took, spun or blocked.
  void observe(std::chrono::nanoseconds waited);

 private:
  std::chrono::nanoseconds typical_{0};
  bool observed_ = false;
};

// Spins until done() holds or budget has passed; whether done() held.
template <class Done>
bool spin_until(Done done, std::chrono::nanoseconds budget) {
  if (budget.count() <= 0) return done();
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (true) {
    for (int i = 0; i < 16; ++i) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      asm volatile("yield");
#endif
    }
    if (std::chrono::steady_clock::now() >= deadline) return done();
  }
}

}  // namespace zyn::host_protocol
