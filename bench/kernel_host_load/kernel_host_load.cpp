// Load on the kernel host running the driver: 8 client processes of 4 threads
// each send requests for a bounded time (each thread with its own handle and
// event, and every 64th request a fresh open and close of the board). Prints
// requests per second, the 99th-percentile latency, the errors (there must be
// none) and the kernel host's descriptors, threads and resident memory before,
// during and after the load; descriptors and threads must return to where
// they started. Resident memory does not go back to the start: the first
// rounds grow the allocator's per-thread arenas, which keep their pages. So
// the load runs in rounds against the same host, and the last round may grow
// resident memory by no more than 2 % (it settles; a leak would grow it by the
// same amount each round).
//
//   bench_kernel_host_load [seconds per round]   (default 3)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "kernel_host_process.h"
#include "platform/user/device_file.h"
#include "platform/user/event.h"

namespace {

using namespace zyn;
using Clock = std::chrono::steady_clock;

constexpr int kProcesses = 8;
constexpr std::size_t kThreadsPerProcess = 4;
constexpr int kReopenEvery = 64;
constexpr int kRounds = 6;

struct HostUsage {
  std::size_t descriptors = 0;
  std::size_t threads = 0;
  std::size_t rss_kb = 0;
};

HostUsage usage_of(pid_t pid) {
  HostUsage usage;
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(proc / "fd", error); !error && it != std::filesystem::end(it);
       it.increment(error)) {
    ++usage.descriptors;
  }
  std::ifstream status(proc / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) usage.threads = std::stoul(line.substr(8));
    if (line.starts_with("VmRSS:")) usage.rss_kb = std::stoul(line.substr(6));
  }
  return usage;
}

// What one client process measured, sent to the parent through a pipe.
struct ProcessResult {
  std::uint64_t requests = 0;
  std::uint64_t errors = 0;
  double latencies_us[kThreadsPerProcess][2048];  // a sample of each thread's latencies
  std::uint32_t sampled[kThreadsPerProcess];
};

struct ThreadTally {
  std::uint64_t requests = 0;
  std::uint64_t errors = 0;
  std::vector<double> latencies_us;
};

void run_thread(const std::u16string& path, Clock::time_point end, ThreadTally& tally) {
  std::unique_ptr<user::DeviceFile> file;
  std::unique_ptr<user::Event> event;
  if (user::DeviceFile::open(path, user::kGenericRead, user::kShareRead | user::kShareWrite, file) != 0 ||
      user::Event::create(event) != 0) {
    ++tally.errors;
    return;
  }
  user::Overlapped overlapped;
  overlapped.event = event.get();
  SharedBlockAddress shared{};
  std::uint32_t returned = 0;
  while (Clock::now() < end) {
    const auto start = Clock::now();
    win::ErrorCode error = win::kSuccess;
    if (++tally.requests % kReopenEvery == 0) {
      file.reset();
      error = user::DeviceFile::open(path, user::kGenericRead, user::kShareRead | user::kShareWrite, file);
    } else {
      error = file->control(IOCTL_GET_SHARED_BLOCK, {}, std::as_writable_bytes(std::span(&shared, 1)), returned,
                            overlapped);
    }
    tally.latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (error != 0) {
      ++tally.errors;
      if (!file) return;
    }
  }
}

[[noreturn]] void run_process(const std::u16string& path, Clock::time_point end, int result_fd) {
  std::vector<ThreadTally> tallies(kThreadsPerProcess);
  std::vector<std::thread> threads;
  for (auto& tally : tallies) threads.emplace_back([&] { run_thread(path, end, tally); });
  for (auto& thread : threads) thread.join();
  auto result = std::make_unique<ProcessResult>();
  for (std::size_t t = 0; t < kThreadsPerProcess; ++t) {
    result->requests += tallies[t].requests;
    result->errors += tallies[t].errors;
    auto& latencies = tallies[t].latencies_us;
    // An even spread of samples, so that the percentile stays true.
    const std::size_t count = std::min<std::size_t>(latencies.size(), std::size(result->latencies_us[t]));
    for (std::size_t i = 0; i < count; ++i) result->latencies_us[t][i] = latencies[i * latencies.size() / count];
    result->sampled[t] = static_cast<std::uint32_t>(count);
  }
  const auto* bytes = reinterpret_cast<const char*>(result.get());
  for (std::size_t sent = 0; sent < sizeof(ProcessResult);) {
    const ssize_t n = ::write(result_fd, bytes + sent, sizeof(ProcessResult) - sent);
    if (n <= 0) ::_exit(2);
    sent += static_cast<std::size_t>(n);
  }
  ::_exit(0);
}

void print_usage(const char* when, const HostUsage& usage) {
  std::printf("kernel host %-7s descriptors %4zu  threads %4zu  RSS %7zu KB\n", when, usage.descriptors, usage.threads,
              usage.rss_kb);
}

// The host's usage once it has settled: the same figures twice, 200 ms
// apart (an admin connection just closed still has its thread for a moment).
HostUsage settled_usage_of(pid_t pid) {
  const auto give_up = Clock::now() + std::chrono::seconds(30);
  HostUsage last = usage_of(pid);
  while (Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const HostUsage now = usage_of(pid);
    if (now.descriptors == last.descriptors && now.threads == last.threads) return now;
    last = now;
  }
  return last;
}

struct Round {
  std::uint64_t requests = 0;
  std::uint64_t errors = 0;
  double elapsed = 0;
  double p99_us = 0;
  HostUsage during;
};

Round run_round(const std::u16string& path, pid_t host, double seconds) {
  Round round;
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<pid_t> workers;
  std::vector<int> pipes;
  for (int p = 0; p < kProcesses; ++p) {
    int fds[2];
    if (::pipe(fds) != 0) {
      ++round.errors;
      break;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      run_process(path, end, fds[1]);
    }
    ::close(fds[1]);
    workers.push_back(pid);
    pipes.push_back(fds[0]);
  }
  std::this_thread::sleep_until(begin + (end - begin) / 2);
  round.during = usage_of(host);

  std::vector<double> latencies;
  auto result = std::make_unique<ProcessResult>();
  for (std::size_t p = 0; p < workers.size(); ++p) {
    auto* bytes = reinterpret_cast<char*>(result.get());
    std::size_t received = 0;
    while (received < sizeof(ProcessResult)) {
      const ssize_t n = ::read(pipes[p], bytes + received, sizeof(ProcessResult) - received);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    ::close(pipes[p]);
    int status = 0;
    ::waitpid(workers[p], &status, 0);
    if (received != sizeof(ProcessResult) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++round.errors;
      continue;
    }
    round.requests += result->requests;
    round.errors += result->errors;
    for (std::size_t t = 0; t < kThreadsPerProcess; ++t)
      latencies.insert(latencies.end(), result->latencies_us[t], result->latencies_us[t] + result->sampled[t]);
  }
  round.elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  std::sort(latencies.begin(), latencies.end());
  round.p99_us = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: %s [seconds per round]\n", argv[0]);
    return 1;
  }
  e2e::KernelHostProcess host({.boards = {"switch=0,bus=1,slot=4"}, .driver = {}, .arguments = {}});
  const std::string text = host.admin()->devices().at(0).interface_path;
  const std::u16string path(text.begin(), text.end());
  const HostUsage before = settled_usage_of(host.pid());
  print_usage("before", before);

  bool returned = true;
  std::uint64_t errors = 0;
  std::size_t rss_before_round_kb = before.rss_kb;
  for (int number = 1; number <= kRounds; ++number) {
    const Round round = run_round(path, host.pid(), seconds);
    errors += round.errors;
    // The host has let go of every client once it keeps no record of one.
    const bool released = e2e::eventually([&] { return host.admin()->counts().records == 0; });
    const HostUsage after = settled_usage_of(host.pid());
    std::printf("round %d: %d processes x %zu threads for %.1f s: %llu requests, %.0f requests/s, p99 %.1f us, "
                "errors %llu\n",
                number, kProcesses, kThreadsPerProcess, round.elapsed, static_cast<unsigned long long>(round.requests),
                static_cast<double>(round.requests) / round.elapsed, round.p99_us,
                static_cast<unsigned long long>(round.errors));
    print_usage("during", round.during);
    print_usage("after", after);
    returned = returned && released && after.descriptors == before.descriptors && after.threads == before.threads;
    if (number == kRounds) {
      const double growth = static_cast<double>(after.rss_kb) / static_cast<double>(rss_before_round_kb);
      std::printf("RSS growth in the last round %.3f, after/before %.2f\n", growth,
                  static_cast<double>(after.rss_kb) / static_cast<double>(before.rss_kb));
      returned = returned && growth <= 1.02;
    }
    rss_before_round_kb = after.rss_kb;
  }
  std::printf("descriptors and threads back to the start, memory steady: %s\n", returned ? "yes" : "no");
  return errors == 0 && returned ? 0 : 1;
}
