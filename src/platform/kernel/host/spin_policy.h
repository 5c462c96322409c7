#pragma once
// When a thread that waits for another process spins instead of blocking.
// Spinning saves the wake-up of a blocked thread (a system call on each side
// and, when the waker is on another core, an interrupt between cores), but it
// takes a whole core: worth it only when another core is idle and the wait is
// likely short. So a waiter spins
//   - never on a machine (or an affinity mask) with one core,
//   - only while every runnable thread of the machine has a core of its own,
//     and while the waiter itself did not lately wait for a core (the machine's
//     count of runnable threads is a moment's look and often misses the
//     clients that are about to run; a thread that had to queue for a core
//     knows that the cores are taken),
//   - in a process, on one core fewer than it may use at a time: the last
//     core stays for the threads it serves (SpinPermits),
//   - at most twice as long as its waits have typically lasted, and not at all
//     once they typically last longer than kLongestSpin (blocking is cheaper).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zyn::host_protocol {

// Whether another core is idle now and the calling thread did not wait for a
// core lately (looked at again every few milliseconds).
bool another_core_idle();

// The runnable threads of the machine from the text of /proc/loadavg
// ("0.52 0.58 0.59 3/512 12345": the fourth field's first number).
std::optional<unsigned> runnable_threads(std::string_view loadavg);

// The nanoseconds a thread has waited for a core while runnable, from the text
// of its /proc/<pid>/task/<tid>/schedstat ("ran waited timeslices": the
// second field).
std::optional<std::uint64_t> run_queue_wait(std::string_view schedstat);

// Whether a thread that waited `before` and now `after` nanoseconds in all for
// a core (run_queue_wait) had to queue for one in between.
bool waited_for_a_core(std::uint64_t before, std::uint64_t after);

// Leave to spin, `capacity` threads at a time.
class SpinPermits {
 public:
  explicit SpinPermits(unsigned capacity) : free_(capacity) {}
  // Whether the caller may spin now; a permit taken is given back.
  bool take();
  void give_back();

 private:
  std::atomic<unsigned> free_;
};

// The process's permits: one fewer than the cores it may use.
SpinPermits& spin_permits();

// A permit of spin_permits() for a scope, asked for only when wanted.
class SpinPermit {
 public:
  explicit SpinPermit(bool wanted) : granted_(wanted && spin_permits().take()) {}
  ~SpinPermit() {
    if (granted_) spin_permits().give_back();
  }
  SpinPermit(const SpinPermit&) = delete;
  SpinPermit& operator=(const SpinPermit&) = delete;
  explicit operator bool() const { return granted_; }

 private:
  bool granted_;
};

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

// spin_until() while a permit of spin_permits() is to be had; otherwise one
// look.
template <class Done>
bool spin_with_permit(Done done, std::chrono::nanoseconds budget) {
  const SpinPermit permit(budget.count() > 0);
  return spin_until(done, permit ? budget : std::chrono::nanoseconds(0));
}

}  // namespace zyn::host_protocol
