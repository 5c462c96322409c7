#include "platform/kernel/host/spin_policy.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <span>

namespace zyn::host_protocol {

namespace {

constexpr std::chrono::milliseconds kLookAgainAfter{2};
// More time than this queued for a core since the last look means the cores
// are taken: a thread woken on an idle core runs within a few microseconds.
constexpr std::uint64_t kQueuedForACore = 100'000;  // nanoseconds

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const int allowed = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return static_cast<unsigned>(std::max(1L, std::min<long>(online, allowed)));
}

// The start of a small file of /proc; empty when it cannot be read.
std::string_view read_proc_file(const char* path, std::span<char> text) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t length = ::read(fd, text.data(), text.size());
  ::close(fd);
  return length <= 0 ? std::string_view() : std::string_view(text.data(), static_cast<std::size_t>(length));
}

std::int64_t now_ns() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Whether the machine's runnable threads leave a core idle, looked at again
// every kLookAgainAfter by whichever thread asks. The reader counts itself
// among the runnable threads: with n cores, n runnable threads (this one
// included) leave no core to anybody else, but none of them waits for a core
// either.
bool machine_has_an_idle_core(unsigned cores) {
  static std::atomic<std::int64_t> looked_at{0};
  static std::atomic<bool> idle{false};
  const std::int64_t now = now_ns();
  const std::int64_t last = looked_at.load(std::memory_order_relaxed);
  if (last != 0 && now - last < std::chrono::nanoseconds(kLookAgainAfter).count()) {
    return idle.load(std::memory_order_relaxed);
  }
  looked_at.store(now, std::memory_order_relaxed);
  char text[128];
  const std::optional<unsigned> runnable = runnable_threads(read_proc_file("/proc/loadavg", text));
  const bool result = runnable.has_value() && *runnable <= cores;
  idle.store(result, std::memory_order_relaxed);
  return result;
}

// Whether the calling thread queued for a core between its last two looks
// (kLookAgainAfter apart at least). Without scheduler statistics it never
// says so.
bool this_thread_queued() {
  struct Look {
    std::int64_t at = 0;
    std::optional<std::uint64_t> waited;
    bool queued = false;
  };
  thread_local Look look;
  const std::int64_t now = now_ns();
  if (look.at != 0 && now - look.at < std::chrono::nanoseconds(kLookAgainAfter).count()) return look.queued;
  char text[128];
  const std::optional<std::uint64_t> waited = run_queue_wait(read_proc_file("/proc/thread-self/schedstat", text));
  look.queued = look.waited.has_value() && waited.has_value() && waited_for_a_core(*look.waited, *waited);
  look.waited = waited;
  look.at = now;
  return look.queued;
}

}  // namespace

std::optional<unsigned> runnable_threads(std::string_view loadavg) {
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    at = loadavg.find(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  const std::string_view rest = loadavg.substr(at);
  unsigned runnable = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), runnable);
  if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '/') {
    return std::nullopt;
  }
  return runnable;
}

std::optional<std::uint64_t> run_queue_wait(std::string_view schedstat) {
  const std::size_t at = schedstat.find(' ');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view rest = schedstat.substr(at + 1);
  std::uint64_t waited = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), waited);
  // The third field follows: a text without it was cut short.
  if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ' ') {
    return std::nullopt;
  }
  return waited;
}

bool waited_for_a_core(std::uint64_t before, std::uint64_t after) {
  return after > before && after - before > kQueuedForACore;
}

bool SpinPermits::take() {
  unsigned free = free_.load(std::memory_order_relaxed);
  while (free != 0) {
    if (free_.compare_exchange_weak(free, free - 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  }
  return false;
}

void SpinPermits::give_back() { free_.fetch_add(1, std::memory_order_release); }

SpinPermits& spin_permits() {
  static SpinPermits permits(usable_cores() - 1);
  return permits;
}

bool another_core_idle() {
  static const unsigned cores = usable_cores();
  if (cores < 2) return false;
  // Both looks are made, so that the thread's own look stays fresh.
  const bool queued = this_thread_queued();
  return machine_has_an_idle_core(cores) && !queued;
}

std::chrono::nanoseconds AdaptiveSpin::budget(bool core_idle) const {
  if (!core_idle || !observed_ || typical_ > kLongestSpin) return std::chrono::nanoseconds(0);
  return std::min(2 * typical_, kLongestSpin);
}

// A moving average that follows a change of pace within a few waits.
void AdaptiveSpin::observe(std::chrono::nanoseconds waited) {
  if (!observed_) {
    typical_ = waited;
    observed_ = true;
    return;
  }
  typical_ += (waited - typical_) / 4;
}

}  // namespace zyn::host_protocol
