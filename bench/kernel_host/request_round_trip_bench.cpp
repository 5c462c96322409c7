// The round trip of a request the driver completes at once, through the kernel
// host, against a bare ping-pong of a message of the same size between two
// processes on a SOCK_SEQPACKET socket pair. Prints the ratio of the medians.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "kernel_host_process.h"
#include "platform/kernel/host/protocol.h"
#include "platform/user/device_file.h"
#include "sample_driver.h"

namespace {

using namespace zyn;
using Clock = std::chrono::steady_clock;

// The bytes a 4-byte echo request puts on the wire each way (about).
constexpr std::size_t kMessageBytes = sizeof(host_protocol::Control) + 4;

// Reorders the caller's vector: nth_element places at index size/2 the value a full sort would put
// there, so an even count takes the upper middle (4 samples give index 2). An empty vector gives
// 0, which main reads as no result.
double median_us(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
  return samples[samples.size() / 2];
}

// Set by each benchmark after its loop and read by main once all have run. A benchmark that skips
// during setup leaves its value at 0.
double g_bare_median = 0;
double g_request_median = 0;

void BM_BarePingPong(benchmark::State& state) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  // The child echoes each message back whole. It exits when recv returns 0 or fails, or when a
  // send falls short. Its own close of pair[0] is what lets the parent's later close end its recv.
  const pid_t echo = ::fork();
  if (echo == 0) {
    ::close(pair[0]);
    std::array<char, 256> buffer;
    while (true) {
      const ssize_t length = ::recv(pair[1], buffer.data(), buffer.size(), 0);
      if (length <= 0 || ::send(pair[1], buffer.data(), static_cast<std::size_t>(length), MSG_NOSIGNAL) != length) {
        ::_exit(0);
      }
    }
  }
  ::close(pair[1]);
  // Each outgoing message is sized like the request on the wire. The reply buffer is larger, so an
  // echoed packet is never truncated.
  std::array<char, kMessageBytes> message{};
  std::array<char, 256> reply{};
  std::vector<double> samples;
  samples.reserve(1 << 20);
  for (auto _ : state) {
    // The results of send and recv are not checked. Each sample spans one full send and the
    // matching receive.
    const auto start = Clock::now();
    ::send(pair[0], message.data(), message.size(), MSG_NOSIGNAL);
    ::recv(pair[0], reply.data(), reply.size(), 0);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ::close(pair[0]);
  ::waitpid(echo, nullptr, 0);
  g_bare_median = median_us(samples);
  state.counters["median_us"] = g_bare_median;
}

void BM_RequestRoundTrip(benchmark::State& state) {
  std::unique_ptr<e2e::KernelHostProcess> host;
  std::unique_ptr<user::DeviceFile> file;
  try {
    // Unlike the other benchmarks, the host loads the sample driver, whose echo request kEcho
    // completes at once.
    host = std::make_unique<e2e::KernelHostProcess>(
        e2e::KernelHostOptions{.boards = {"switch=0,bus=1,slot=4"}, .driver = SAMPLE_DRIVER_MODULE, .arguments = {}});
    const std::string path = host->admin()->devices().at(0).interface_path;
    if (user::DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead, user::kShareRead,
                               file) != 0) {
      throw std::runtime_error("open failed");
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  const std::uint32_t input = 0x12345678;
  std::uint32_t output = 0;
  std::uint32_t returned = 0;
  user::Overlapped overlapped;
  std::vector<double> samples;
  samples.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto error = file->control(kf::sample::kEcho, std::as_bytes(std::span(&input, 1)),
                                     std::as_writable_bytes(std::span(&output, 1)), returned, overlapped);
    // The sample is recorded before the error check, so a failing request still adds its time.
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (error != 0) {
      state.SkipWithError("request failed");
      break;
    }
  }
  // Closes the device file while the host is still running; the host itself goes on return.
  file.reset();
  g_request_median = median_us(samples);
  state.counters["median_us"] = g_request_median;
}

BENCHMARK(BM_BarePingPong)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RequestRoundTrip)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Printed only when both medians exist. For example, a 15 us request against a 10 us ping-pong
  // gives 1.50, right at the target.
  if (g_bare_median > 0 && g_request_median > 0) {
    std::printf("median round trip: request %.2f us, bare ping-pong %.2f us, ratio %.2f (target at most 1.5)\n",
                g_request_median, g_bare_median, g_request_median / g_bare_median);
  }
  return 0;
}
