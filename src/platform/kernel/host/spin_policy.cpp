#include "platform/kernel/host/spin_policy.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>

namespace zyn::host_protocol {

namespace {

constexpr std::chrono::milliseconds kLookAgainAfter{2};

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const int allowed = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return static_cast<unsigned>(std::max(1L, std::min<long>(online, allowed)));
}

std::optional<unsigned> read_runnable_threads() {
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[128];
  const ssize_t length = ::read(fd, text, sizeof text);
  ::close(fd);
  if (length <= 0) return std::nullopt;
  return runnable_threads(std::string_view(text, static_cast<std::size_t>(length)));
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

// The reader counts itself among the runnable threads: with n cores, n
// runnable threads (this one included) leave no core to anybody else, but
// none of them waits for a core either.
bool another_core_idle() {
  static const unsigned cores = usable_cores();
  if (cores < 2) return false;
  static std::atomic<std::int64_t> looked_at{0};
  static std::atomic<bool> idle{false};
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::int64_t last = looked_at.load(std::memory_order_relaxed);
  if (last != 0 && now - last < std::chrono::nanoseconds(kLookAgainAfter).count()) {
    return idle.load(std::memory_order_relaxed);
  }
  looked_at.store(now, std::memory_order_relaxed);
  const std::optional<unsigned> runnable = read_runnable_threads();
  const bool result = runnable.has_value() && *runnable <= cores;
  idle.store(result, std::memory_order_relaxed);
  return result;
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
