// The kernel host with many client processes, against a bare server of the
// same shape: a process that serves each connection on a thread of its own
// and echoes every message on a SOCK_SEQPACKET socket.
//
// Memory: N client processes connect (each opens the board through the
// library and reads its DI ports once; each bare client connects and echoes
// once) and stay connected; the server's resident memory growth over N is its
// memory per client (bar: the kernel host's at most 50 KB).
//
// Throughput: the N processes then call ZynDeviceReadPorts (two DI bytes) as
// fast as they can for a while; the same N processes echo as fast as they can
// against the bare server, in turn. Prints calls per second of the project over
// the bare server's (bar at least 0.9) and the 99th-percentile latency over the
// bare server's (bar at most 1.5).
//
//   bench_host_clients [seconds per throughput run [client counts...]]
//   (default 2 seconds; 1 4 16 64 256 clients)
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kernel_host_process.h"
#include "platform/user/library_loader.h"
#include "zyn48io.h"

namespace {

using namespace zyn;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kDiRegisterOffset = 0x104;
constexpr std::size_t kEchoBytes = 48;  // a request message of the same size
constexpr std::size_t kSamples = 2048;  // latencies each client reports
constexpr std::uint32_t kSamples32 = kSamples;
constexpr double kMemoryBarKb = 50;
constexpr double kThroughputBar = 0.9;
constexpr double kP99Bar = 1.5;

std::size_t rss_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  }
  return 0;
}

std::string loadavg() {
  std::ifstream in("/proc/loadavg");
  std::string text;
  std::getline(in, text);
  return text;
}

bool write_all(int fd, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t length) {
  auto* bytes = static_cast<char*>(data);
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::read(fd, bytes + done, length - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The bare server: accepts on a seqpacket socket and echoes each connection's
// messages on a thread of its own.
class BareServer {
 public:
  explicit BareServer(std::filesystem::path path) : path_(std::move(path)) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 512) != 0) {
      throw std::runtime_error("bare server: cannot listen");
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) serve(fd);
    ::close(fd);
  }
  ~BareServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::unlink(path_.c_str());
  }
  BareServer(const BareServer&) = delete;
  BareServer& operator=(const BareServer&) = delete;

  pid_t pid() const { return pid_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  [[noreturn]] static void serve(int listener) {
    while (true) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::thread([fd] {
        std::array<char, 256> buffer;
        while (true) {
          const ssize_t length = ::recv(fd, buffer.data(), buffer.size(), 0);
          if (length <= 0 || ::send(fd, buffer.data(), static_cast<std::size_t>(length), MSG_NOSIGNAL) != length) break;
        }
        ::close(fd);
      }).detach();
    }
  }

  std::filesystem::path path_;
  pid_t pid_ = -1;
};

// One call of a client: true when it worked.
using Call = std::function<bool()>;
// Connects a client and makes its first call; null when it cannot.
using Connect = std::function<Call()>;

struct ClientResult {
  std::uint64_t calls = 0;
  std::uint64_t errors = 0;
  std::uint32_t sampled = 0;
  float latencies_us[kSamples];
};

// A client process: connects, says it is ready, runs its calls from "go" for
// the given time, puts its result in its place of the shared mapping, says
// so, and stays connected until the parent closes the release pipe. Every
// note on the pipe is one byte, which the pipe never mixes with another
// writer's; each client takes one byte of "go".
[[noreturn]] void run_client(const Connect& connect, double seconds, int notes_fd, int go_fd, int release_fd,
                             ClientResult& result) {
  const Call call = connect();
  const char ready = call ? 'r' : 'x';
  if (!write_all(notes_fd, &ready, 1)) ::_exit(2);
  char go = 0;
  if (!read_all(go_fd, &go, 1)) ::_exit(0);
  if (go == 'g' && call) {
    std::vector<float> latencies;
    latencies.reserve(1 << 20);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (auto now = Clock::now(); now < end;) {
      const bool worked = call();
      const auto after = Clock::now();
      latencies.push_back(std::chrono::duration<float, std::micro>(after - now).count());
      ++result.calls;
      if (!worked) ++result.errors;
      now = after;
    }
    result.sampled = static_cast<std::uint32_t>(std::min(latencies.size(), kSamples));
    for (std::size_t i = 0; i < result.sampled; ++i) {
      result.latencies_us[i] = latencies[i * latencies.size() / result.sampled];
    }
  }
  const char done = 'd';
  if (!write_all(notes_fd, &done, 1)) ::_exit(2);
  // Stays connected until the parent closes the release pipe (nothing is
  // ever written to it).
  while (::read(release_fd, &go, 1) > 0) {
  }
  ::_exit(0);
}

struct RunResult {
  double memory_per_client_kb = 0;
  double calls_per_second = 0;
  double p99_us = 0;
  std::uint64_t errors = 0;
};

// N clients of one kind against the server `server`: memory per client, then
// (when seconds > 0) throughput.
RunResult run(const Connect& connect, pid_t server, std::size_t clients, double seconds) {
  RunResult run;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t before_kb = rss_kb(server);
  int notes[2], go[2], release[2];
  if (::pipe(notes) != 0 || ::pipe(go) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
  const std::size_t results_bytes = clients * sizeof(ClientResult);
  void* shared = ::mmap(nullptr, results_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("mmap");
  const std::span results(static_cast<ClientResult*>(shared), clients);
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < clients; ++i) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      ::close(notes[0]);
      ::close(go[1]);
      ::close(release[1]);
      try {
        run_client(connect, seconds, notes[1], go[0], release[0], results[i]);
      } catch (...) {
        // Never back into main: the host and the bare server are the parent's.
        ::_exit(3);
      }
    }
    pids.push_back(pid);
  }
  ::close(notes[1]);
  ::close(go[0]);
  ::close(release[0]);
  for (std::size_t i = 0; i < clients; ++i) {
    char answer = 0;
    if (!read_all(notes[0], &answer, 1) || answer != 'r') ++run.errors;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t connected_kb = rss_kb(server);
  run.memory_per_client_kb =
      (static_cast<double>(connected_kb) - static_cast<double>(before_kb)) / static_cast<double>(clients);
  const std::string go_signal(clients, seconds > 0 ? 'g' : 's');
  if (!write_all(go[1], go_signal.data(), go_signal.size())) throw std::runtime_error("go");
  const auto started = Clock::now();
  for (std::size_t i = 0; i < clients; ++i) {
    char done = 0;
    if (!read_all(notes[0], &done, 1) || done != 'd') ++run.errors;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  ::close(go[1]);
  ::close(release[1]);
  for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);
  ::close(notes[0]);
  std::vector<float> latencies;
  std::uint64_t calls = 0;
  for (const ClientResult& result : results) {
    calls += result.calls;
    run.errors += result.errors;
    latencies.insert(latencies.end(), result.latencies_us, result.latencies_us + std::min(result.sampled, kSamples32));
  }
  ::munmap(shared, results_bytes);
  if (seconds > 0) {
    run.calls_per_second = static_cast<double>(calls) / std::max(elapsed, seconds);
    std::sort(latencies.begin(), latencies.end());
    run.p99_us = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
  }
  return run;
}

template <class Function>
Function* entry(user::LoadedLibrary& library, const char* name) {
  return reinterpret_cast<Function*>(library.procedure(name));
}

// A client of the project: the library opens board 0 for reading and reads
// both DI ports through the driver.
Call connect_project() {
  std::unique_ptr<user::LoadedLibrary> library;
  if (user::LoadedLibrary::load(u"Zyn48io.DLL", library) != 0) return {};
  auto* open = entry<ZynResult(int32_t, uint32_t, ZynHandle*)>(*library, "ZynDeviceOpen");
  auto* property = entry<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*, uint32_t*)>(*library,
                                                                                                  "ZynPropertyRead");
  auto* read = entry<ZynResult(ZynHandle, uint32_t, uint32_t, void*)>(*library, "ZynDeviceReadPorts");
  ZynHandle device = nullptr;
  std::uint64_t addresses[5] = {};
  std::uint32_t length = 0;
  if (open == nullptr || property == nullptr || read == nullptr || open(0, ZYN_OPEN_READ_ONLY, &device) != 0 ||
      property(device, ZYN_PROP_BASE_ADDRESSES, sizeof addresses, addresses, &length, nullptr) != 0) {
    return {};
  }
  const auto address = static_cast<std::uint32_t>(addresses[1] + kDiRegisterOffset);
  Call call = [library = std::shared_ptr<user::LoadedLibrary>(std::move(library)), read, device, address] {
    std::uint8_t ports[2];
    return read(device, address, 2, ports) == 0;
  };
  return call() ? call : Call{};
}

Connect connect_bare(const std::filesystem::path& path) {
  return [path]() -> Call {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    Call call = [fd] {
      std::array<char, kEchoBytes> message{};
      std::array<char, 256> reply;
      return ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size()) &&
             ::recv(fd, reply.data(), reply.size(), 0) > 0;
    };
    return call() ? call : Call{};
  };
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  std::vector<std::size_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
  if (counts.empty()) counts = {1, 4, 16, 64, 256};
  if (!(seconds > 0) || std::count(counts.begin(), counts.end(), 0) != 0) {
    std::fprintf(stderr, "usage: %s [seconds per throughput run [client counts...]]\n", argv[0]);
    return 1;
  }
  // A client that went away shows as an error, not as the end of this process.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    ::setenv("ZYN_LIBRARY_PATH", ZYN_LIBRARY_FOLDER, 1);
    e2e::KernelHostProcess host({.boards = {"switch=0,bus=1,slot=4"}, .driver = {}, .arguments = {}});
    BareServer bare(host.state_directory() / "bare.sock");
    const Connect bare_client = connect_bare(bare.path());
    std::uint64_t errors = 0;
    bool met = true;
    std::printf("load at start: %s\n", loadavg().c_str());
    for (const std::size_t clients : counts) {
      // Memory alone for 256: as many processes calling at once measure the
      // scheduler more than the servers.
      const double run_seconds = clients <= 64 ? seconds : 0;
      const RunResult project = run(connect_project, host.pid(), clients, run_seconds);
      const RunResult echo = run(bare_client, bare.pid(), clients, run_seconds);
      errors += project.errors + echo.errors;
      std::printf("%3zu clients: memory per client: kernel host %.1f KB, bare server %.1f KB (bar at most %.0f KB)\n",
                  clients, project.memory_per_client_kb, echo.memory_per_client_kb, kMemoryBarKb);
      if (clients >= 16) met = met && project.memory_per_client_kb <= kMemoryBarKb;
      if (run_seconds > 0) {
        const double throughput = project.calls_per_second / echo.calls_per_second;
        const double p99 = project.p99_us / echo.p99_us;
        std::printf("%3zu clients: calls/s: ZynDeviceReadPorts %.0f, bare echo %.0f: %.2f (bar at least %.1f); "
                    "p99 %.1f us / %.1f us: %.2f (bar at most %.1f)\n",
                    clients, project.calls_per_second, echo.calls_per_second, throughput, kThroughputBar,
                    project.p99_us, echo.p99_us, p99, kP99Bar);
        met = met && throughput >= kThroughputBar && p99 <= kP99Bar;
      }
      std::printf("    load: %s\n", loadavg().c_str());
      std::fflush(stdout);
    }
    std::printf("errors: %llu; bars %s\n", static_cast<unsigned long long>(errors), met ? "met" : "not all met");
    return errors == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_host_clients: %s\n", error.what());
    return 1;
  }
}
