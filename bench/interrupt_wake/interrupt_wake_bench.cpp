// How fast a client learns of an interrupt: the wake of a thread blocked on an
// event attached to DI interrupt channel 0, in a process of its own, from the
// moment the board raises its interrupt line in the kernel host (the board
// stamps that moment; the admin channel reads it back afterwards) to the return
// of the client's wait. Against it, the bare one-way wake of an eventfd between
// two processes: from just before one writes it to the return of the other's
// poll and read. Every stamp is the steady clock, CLOCK_MONOTONIC, which all
// processes share. The two are measured by turns, each wake after the same
// idle gap of kIdleGap with its waiter blocked (an interrupt comes after such a
// gap; a wake straight after the last one finds caches and cores warm and is
// about twice as fast). Prints both medians (p50) and their ratio against the
// bar.
// This process sends the edge and sleeps on the client's stamp, collecting the
// host's answer afterwards, so that only the client wakes at the interrupt.
// The kernel host takes the interrupt on the thread that raises the line (its
// stimulus thread here), so the path is the service routine, the deferred
// routine and the eventfd write on that thread, then the client's wake.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "kernel_host_process.h"
#include "platform/user/device_file.h"

namespace {

using namespace zyn;

constexpr const char* kBoard = "switch=0,bus=1,slot=4";
constexpr const char* kAddress = "1:4";
constexpr std::uint32_t kDiInterruptChannel0 = 12;
constexpr auto kPatience = std::chrono::seconds(10);
constexpr auto kIdleGap = std::chrono::microseconds(500);

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double median_us(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
  return samples[samples.size() / 2];
}

// The scheduler state of a process's main thread ('R', 'S', ...), '?' when it is gone.
char thread_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

// A process of its own that blocks, wakes, and reports on a pipe the steady
// clock at which each wait returned (8 bytes a wake).
class Waiter {
 public:
  // Runs body(write end of the pipe) in a child process; body never returns.
  template <class Body>
  explicit Waiter(Body body) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_fds[0]);
      body(pipe_fds[1]);
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    stamps_ = pipe_fds[0];
    if (pid_ < 0) throw std::runtime_error("fork");
  }
  ~Waiter() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stamps_);
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // Waits until the waiter sleeps, so that each wake below starts from a
  // blocked thread; false when it ended or never blocked.
  bool blocked() const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (true) {
      const char state = thread_state(pid_);
      if (state == 'S') return true;
      if (state == '?' || state == 'Z' || state == 'X' || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
  }

  // The next stamp the waiter reported; false when none came in time.
  bool next_stamp(std::int64_t& stamp) const {
    pollfd entry{stamps_, POLLIN, 0};
    const int timeout_ms = static_cast<int>(std::chrono::milliseconds(kPatience).count());
    return ::poll(&entry, 1, timeout_ms) == 1 && ::read(stamps_, &stamp, sizeof stamp) == sizeof stamp;
  }

 private:
  pid_t pid_ = -1;
  int stamps_ = -1;
};

double g_bare_median = 0;
double g_interrupt_median = 0;

// The other process blocks in poll and read on the eventfd, as a client's
// event wait does.
[[noreturn]] void wait_on_eventfd(int eventfd_fd, int stamps) {
  pollfd entry{eventfd_fd, POLLIN, 0};
  while (true) {
    std::uint64_t count = 0;
    if (::poll(&entry, 1, -1) != 1 || ::read(eventfd_fd, &count, sizeof count) != sizeof count) continue;
    const std::int64_t woke = monotonic_ns();
    if (::write(stamps, &woke, sizeof woke) != sizeof woke) ::_exit(0);
  }
}

// One bare wake after the idle gap, in microseconds. Throws
// std::runtime_error naming what failed.
double bare_wake_us(int eventfd_fd, const Waiter& waiter) {
  if (!waiter.blocked()) throw std::runtime_error("the waiting process never blocked");
  std::this_thread::sleep_for(kIdleGap);
  const std::int64_t written = monotonic_ns();
  const std::uint64_t one = 1;
  std::int64_t woke = 0;
  if (::write(eventfd_fd, &one, sizeof one) != sizeof one || !waiter.next_stamp(woke)) {
    throw std::runtime_error("the waiting process did not wake");
  }
  return static_cast<double>(woke - written) / 1000.0;
}

// The client of this benchmark, attached to DI interrupt channel 0 of the board.
[[noreturn]] void run_client(const std::string& path, int stamps) {
  ::dup2(stamps, STDOUT_FILENO);
  const std::string id = std::to_string(kDiInterruptChannel0);
  ::execl(INTERRUPT_WAKE_CLIENT, INTERRUPT_WAKE_CLIENT, path.c_str(), id.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

// Re-enables the DI interrupt of channel 0, which clears its flag and resets
// the attached events, so that the next rising edge signals again.
bool rearm(user::DeviceFile& control) {
  const DiSnapStartInput input{kDiInterruptChannel0, 0, 1};
  user::Overlapped overlapped;
  std::uint32_t bytes = 0;
  return control.control(IOCTL_DI_SNAP_START, std::as_bytes(std::span(&input, 1)), {}, bytes, overlapped) == 0;
}

// One rising edge of DI channel 0 and the client's wake: the time from the
// board raising its line to the return of the client's wait, in microseconds.
// Throws std::runtime_error naming what failed.
double interrupt_wake_us(khost::AdminClient& admin, user::DeviceFile& control, const Waiter& client) {
  admin.set_di(kAddress, 0, 0);
  if (!rearm(control)) throw std::runtime_error("the DI interrupt could not be armed");
  if (!client.blocked()) throw std::runtime_error("the client never blocked");
  std::this_thread::sleep_for(kIdleGap);
  // The rising edge is sent and its answer collected only after the client's
  // stamp: this process sleeps on the stamp alone meanwhile, as the bare
  // writer does, instead of being woken by the answer beside the client.
  admin.send(std::string("di ") + kAddress + " 0 1");
  std::int64_t woke = 0;
  if (!client.next_stamp(woke)) throw std::runtime_error("the client did not wake");
  admin.answer();
  const std::int64_t raised =
      std::chrono::duration_cast<std::chrono::nanoseconds>(admin.line_raised_at(kAddress).time_since_epoch()).count();
  if (raised == 0 || woke < raised) throw std::runtime_error("the client woke before the board raised its line");
  return static_cast<double>(woke - raised) / 1000.0;
}

void BM_InterruptThenBareWake(benchmark::State& state) {
  std::unique_ptr<e2e::KernelHostProcess> host;
  std::unique_ptr<khost::AdminClient> admin;
  std::unique_ptr<user::DeviceFile> control;
  std::unique_ptr<Waiter> client;
  const int eventfd_fd = ::eventfd(0, EFD_CLOEXEC);
  std::unique_ptr<Waiter> bare;
  try {
    if (eventfd_fd < 0) throw std::runtime_error("eventfd");
    bare = std::make_unique<Waiter>([&](int stamps) { wait_on_eventfd(eventfd_fd, stamps); });
    host = std::make_unique<e2e::KernelHostProcess>(
        e2e::KernelHostOptions{.boards = {kBoard}, .driver = {}, .arguments = {}});
    admin = host->admin();
    const std::string path = admin->devices().at(0).interface_path;
    if (user::DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead | user::kGenericWrite,
                               user::kShareRead | user::kShareWrite, control) != 0)
      throw std::runtime_error("the board does not open");
    client = std::make_unique<Waiter>([&](int stamps) { run_client(path, stamps); });
    std::int64_t attached = -1;
    if (!client->next_stamp(attached) || attached != 0) throw std::runtime_error("the client did not attach");
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    if (eventfd_fd >= 0) ::close(eventfd_fd);
    return;
  }
  std::vector<double> interrupts;
  std::vector<double> bares;
  interrupts.reserve(1 << 16);
  bares.reserve(1 << 16);
  for (auto _ : state) {
    try {
      interrupts.push_back(interrupt_wake_us(*admin, *control, *client));
      bares.push_back(bare_wake_us(eventfd_fd, *bare));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
  client.reset();
  control.reset();
  bare.reset();
  ::close(eventfd_fd);
  g_interrupt_median = median_us(interrupts);
  g_bare_median = median_us(bares);
  state.counters["interrupt_median_us"] = g_interrupt_median;
  state.counters["bare_median_us"] = g_bare_median;
}

BENCHMARK(BM_InterruptThenBareWake)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_bare_median > 0 && g_interrupt_median > 0) {
    std::printf(
        "median wake: interrupt (board raises its line in the kernel host -> client's event wait returns, another "
        "process) %.2f us, bare eventfd (write -> poll and read return, another process) %.2f us, each after an idle "
        "gap of %lld us, ratio %.2f (bar <= 1.3 p50)\n",
        g_interrupt_median, g_bare_median, static_cast<long long>(kIdleGap.count()),
        g_interrupt_median / g_bare_median);
  }
  return 0;
}
