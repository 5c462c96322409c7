// The round trip of a 4-byte echo request that the sample driver completes at
// once, three ways, measured in the same run:
//   ring   - through the library, which sends it through the thread's request ring
//   socket - the same request as a message on the thread's socket (a client
//            that asked for no ring, as the library did before rings)
//   bare   - a message of the same size sent to an echo process and back on a
//            SOCK_SEQPACKET socket pair, the transport beneath the socket path
// and, for the hops beneath the ring, two bare ping-pongs with another process
// on a shared page: "futex" (each side blocks on a futex and wakes the other:
// the ring when nobody spins) and "spin" (each side spins on the other's
// sequence: the ring when both spin, without any work between). All but the
// spinning one are measured by turns in short rounds, so that each sees the
// same background load, under three loads: nothing else running (a core free), one busy process, and
// two (both cores busy). Prints p50 and p99 of each and the ring's ratios to
// bare against the bars: p50 at most 0.3 with a core free; with both cores
// busy at most 1.2 (p50) and 1.5 (p99). The load average is printed at the
// start; the machine is shared, so read the figures with it.
//
// Usage: bench_request_ring [seconds per measurement, default 1.5]
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bare_echo.h"
#include "kernel_host_process.h"
#include "platform/kernel/host/protocol.h"
#include "platform/kernel/host/spin_policy.h"
#include "platform/user/device_file.h"
#include "sample_driver.h"
#include "socket_client.h"

namespace {

using namespace zyn;
namespace hp = host_protocol;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessageBytes = sizeof(hp::Control) + 4;

struct Figures {
  double p50 = 0;
  double p99 = 0;
  std::size_t samples = 0;
};

Figures figures(std::vector<double>& samples) {
  Figures result;
  result.samples = samples.size();
  if (samples.empty()) return result;
  std::sort(samples.begin(), samples.end());
  result.p50 = samples[samples.size() / 2];
  result.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  return result;
}

// Round trips of one() for about `seconds`, added to samples.
void measure_into(std::vector<double>& samples, const std::function<bool()>& one, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    const auto start = Clock::now();
    if (!one()) throw std::runtime_error("a round trip failed");
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

Figures measure(const std::function<bool()>& one, double seconds) {
  std::vector<double> samples;
  for (int i = 0; i < 1000; ++i) one();  // warm up: caches, spin estimates
  measure_into(samples, one, seconds);
  return figures(samples);
}

// The ways measured by turns, in short rounds, so that each sees the same
// background load of a shared machine.
std::vector<Figures> measure_by_turns(const std::vector<std::function<bool()>>& ways, double seconds) {
  constexpr int kRounds = 20;
  std::vector<std::vector<double>> samples(ways.size());
  for (const auto& one : ways) {
    for (int i = 0; i < 1000; ++i) one();  // warm up: connections, rings, caches, spin estimates
  }
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t way = 0; way < ways.size(); ++way) measure_into(samples[way], ways[way], seconds / kRounds);
  }
  std::vector<Figures> result;
  for (auto& way : samples) result.push_back(figures(way));
  return result;
}

// Processes that keep a core busy each, until destroyed.
class BusyCores {
 public:
  explicit BusyCores(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        volatile std::uint64_t spin = 0;
        while (true) spin = spin + 1;
      }
      pids_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// Another process answering sequence numbers on a shared page, by spinning or
// by futex waits and wakes.
class SharedPagePingPong {
 public:
  enum class Wait { Spin, Futex };

  explicit SharedPagePingPong(Wait wait) : wait_(wait) {
    void* page = ::mmap(nullptr, sizeof(Page), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) throw std::runtime_error("mmap");
    page_ = new (page) Page;
    pid_ = ::fork();
    if (pid_ == 0) {
      std::uint32_t last = 0;
      while (true) {
        const std::uint32_t next = await(page_->request, last);
        if (next == kStop) ::_exit(0);
        last = next;
        publish(page_->answer, next);
      }
    }
  }
  ~SharedPagePingPong() {
    publish(page_->request, kStop);
    ::waitpid(pid_, nullptr, 0);
    ::munmap(page_, sizeof(Page));
  }
  SharedPagePingPong(const SharedPagePingPong&) = delete;
  SharedPagePingPong& operator=(const SharedPagePingPong&) = delete;

  bool round_trip() {
    const std::uint32_t last = sequence_;
    publish(page_->request, ++sequence_);
    return await(page_->answer, last) == sequence_;
  }

 private:
  static constexpr std::uint32_t kStop = 0xFFFFFFFFu;
  struct Page {
    alignas(64) std::atomic<std::uint32_t> request{0};
    alignas(64) std::atomic<std::uint32_t> answer{0};
  };

  std::uint32_t await(std::atomic<std::uint32_t>& word, std::uint32_t last) const {
    std::uint32_t value;
    while ((value = word.load()) == last) {
      if (wait_ == Wait::Futex) ::syscall(SYS_futex, &word, FUTEX_WAIT, last, nullptr, nullptr, 0);
    }
    return value;
  }
  void publish(std::atomic<std::uint32_t>& word, std::uint32_t value) const {
    word.store(value);
    if (wait_ == Wait::Futex) ::syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
  }

  const Wait wait_;
  Page* page_ = nullptr;
  pid_t pid_ = -1;
  std::uint32_t sequence_ = 0;
};

struct Row {
  Figures ring, socket, bare, futex, spin;
  double idle_looks = 0;  // the share of looks during the ring's run that found another core idle
};

Row measure_all(user::DeviceFile& file, bench::SocketClient& socket, double seconds) {
  const std::uint32_t input = 0x12345678;
  std::uint32_t output = 0;
  std::uint32_t returned = 0;
  user::Overlapped overlapped;
  bench::BareEcho<kMessageBytes> bare;
  SharedPagePingPong futex(SharedPagePingPong::Wait::Futex);
  Row row;
  std::size_t looks = 0;
  std::size_t idle = 0;
  std::size_t calls = 0;
  const auto ring = [&] {
    if (++calls % 256 == 0) {
      ++looks;
      if (hp::another_core_idle()) ++idle;
    }
    return file.control(kf::sample::kEcho, std::as_bytes(std::span(&input, 1)),
                        std::as_writable_bytes(std::span(&output, 1)), returned, overlapped) == 0 &&
           output == input;
  };
  const std::vector<Figures> turns = measure_by_turns(
      {ring, [&] { return socket.round_trip(kf::sample::kEcho, std::as_bytes(std::span(&input, 1)), 4); },
       [&] { return bare.round_trip(); }, [&] { return futex.round_trip(); }},
      seconds);
  row.ring = turns[0];
  row.socket = turns[1];
  row.bare = turns[2];
  row.futex = turns[3];
  {
    // Its echo spins all the time: measured on its own.
    SharedPagePingPong spin(SharedPagePingPong::Wait::Spin);
    row.spin = measure([&] { return spin.round_trip(); }, seconds / 3);
  }
  row.idle_looks = looks == 0 ? 0 : static_cast<double>(idle) / static_cast<double>(looks);
  return row;
}

void print(const char* load, const Row& row) {
  std::printf("%-16s ring p50 %7.2f p99 %8.2f | socket p50 %7.2f p99 %8.2f | bare p50 %7.2f p99 %8.2f us\n", load,
              row.ring.p50, row.ring.p99, row.socket.p50, row.socket.p99, row.bare.p50, row.bare.p99);
  std::printf("%-16s another core idle in %.0f%% of looks during the ring's run\n", "", 100 * row.idle_looks);
  std::printf("%-16s hops beneath the ring: futex ping-pong p50 %7.2f p99 %8.2f | spin ping-pong p50 %7.2f p99 %8.2f us\n",
              "", row.futex.p50, row.futex.p99, row.spin.p50, row.spin.p99);
  std::printf("%-16s ring/bare p50 %.2f p99 %.2f; socket/bare p50 %.2f p99 %.2f\n", "", row.ring.p50 / row.bare.p50,
              row.ring.p99 / row.bare.p99, row.socket.p50 / row.bare.p50, row.socket.p99 / row.bare.p99);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
  try {
    std::printf("load average at start: %s\n", bench::load_average().c_str());
    e2e::KernelHostProcess host(
        e2e::KernelHostOptions{.boards = {"switch=0,bus=1,slot=4"}, .driver = SAMPLE_DRIVER_MODULE, .arguments = {}});
    const std::string path = host.admin()->devices().at(0).interface_path;
    const std::u16string wide(path.begin(), path.end());
    std::unique_ptr<user::DeviceFile> file;
    if (user::DeviceFile::open(wide, user::kGenericRead, user::kShareRead, file) != 0) {
      throw std::runtime_error("open failed");
    }
    bench::SocketClient socket(host.state_directory(), wide);

    const Row free_core = measure_all(*file, socket, seconds);
    print("a core free", free_core);
    Row one_busy;
    {
      BusyCores busy(1);
      one_busy = measure_all(*file, socket, seconds);
    }
    print("one core busy", one_busy);
    Row both_busy;
    {
      BusyCores busy(2);
      both_busy = measure_all(*file, socket, seconds);
    }
    print("both cores busy", both_busy);
    std::printf("load average at end: %s\n", bench::load_average().c_str());

    const double free_p50 = free_core.ring.p50 / free_core.bare.p50;
    const double busy_p50 = both_busy.ring.p50 / both_busy.bare.p50;
    const double busy_p99 = both_busy.ring.p99 / both_busy.bare.p99;
    std::printf("ring/bare p50, a core free:     %.2f (bar at most 0.3) %s\n", free_p50, free_p50 <= 0.3 ? "met" : "NOT met");
    std::printf("ring/bare p50, both cores busy: %.2f (bar at most 1.2) %s\n", busy_p50, busy_p50 <= 1.2 ? "met" : "NOT met");
    std::printf("ring/bare p99, both cores busy: %.2f (bar at most 1.5) %s\n", busy_p99, busy_p99 <= 1.5 ? "met" : "NOT met");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_request_ring: %s\n", error.what());
    return 1;
  }
  return 0;
}
