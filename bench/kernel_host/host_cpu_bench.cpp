// The kernel host's CPU time per real request through the driver Zyn48ios on
// a simulated board (IOCTL_PHYS_READ of the two DI port bytes, as
// ZynDeviceReadPorts sends it) against that of a bare echo server: a process
// that receives a message of the same size on a SOCK_SEQPACKET socket pair and
// sends it back.
// CPU time is the sum over the server's threads of the time they ran
// (/proc/<pid>/task/*/schedstat, in nanoseconds), measured around alternating
// rounds of one run. Prints both per request and the ratio against its bar
// (at most 1.1).
//
//   bench_host_cpu [rounds]   (default 10, 20000 requests of each per round)
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bare_echo.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "kernel_host_process.h"
#include "platform/kernel/host/protocol.h"
#include "platform/user/device_file.h"

namespace {

using namespace zyn;

constexpr int kPerRound = 20000;
constexpr double kBar = 1.1;
// The DI port registers in the digital-I/O window.
constexpr std::uint32_t kDiRegisterOffset = 0x104;
// The bytes the request puts on the wire.
constexpr std::size_t kMessageBytes = sizeof(host_protocol::Control) + sizeof(PhysAddressHeader);

// Nanoseconds the process's threads have run so far.
std::uint64_t cpu_ns(pid_t pid) {
  std::uint64_t total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t ran = 0;
    if (in >> ran) total += ran;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  try {
    e2e::KernelHostProcess host({.boards = {"switch=0,bus=1,slot=4"}, .driver = {}, .arguments = {}});
    const std::string path = host.admin()->devices().at(0).interface_path;
    std::unique_ptr<user::DeviceFile> file;
    if (user::DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead,
                               user::kShareRead | user::kShareWrite, file) != 0) {
      throw std::runtime_error("open failed");
    }
    std::uint32_t returned = 0;
    user::Overlapped overlapped;
    SharedBlockAddress shared{};
    if (file->control(IOCTL_GET_SHARED_BLOCK, {}, std::as_writable_bytes(std::span(&shared, 1)), returned,
                      overlapped) != 0) {
      throw std::runtime_error("no shared block");
    }
    const auto* block = reinterpret_cast<const DEVICE_SHARED_DATA*>(shared.Address);
    const PhysAddressHeader input{static_cast<std::uint32_t>(block->WindowPhysAddr[1] + kDiRegisterOffset)};
    std::array<std::uint8_t, 2> ports{};
    auto request = [&] {
      if (file->control(IOCTL_PHYS_READ, std::as_bytes(std::span(&input, 1)), std::as_writable_bytes(std::span(ports)),
                        returned, overlapped) != 0 ||
          returned != ports.size()) {
        throw std::runtime_error("request failed");
      }
    };
    bench::BareEcho<kMessageBytes> bare;
    auto echo = [&] {
      if (!bare.round_trip()) throw std::runtime_error("the echo server went away");
    };
    for (int i = 0; i < 1000; ++i) {
      request();
      echo();
    }
    std::uint64_t host_ns = 0;
    std::uint64_t echo_ns = 0;
    for (int round = 0; round < rounds; ++round) {
      const std::uint64_t host_start = cpu_ns(host.pid());
      for (int i = 0; i < kPerRound; ++i) request();
      host_ns += cpu_ns(host.pid()) - host_start;
      const std::uint64_t echo_start = cpu_ns(bare.pid());
      for (int i = 0; i < kPerRound; ++i) echo();
      echo_ns += cpu_ns(bare.pid()) - echo_start;
    }
    const double requests = static_cast<double>(rounds) * kPerRound;
    const double host_per_request = static_cast<double>(host_ns) / requests / 1000.0;
    const double echo_per_request = static_cast<double>(echo_ns) / requests / 1000.0;
    std::printf("CPU per request: kernel host %.2f us, bare echo server %.2f us (%.0f requests each)\n",
                host_per_request, echo_per_request, requests);
    std::printf("kernel host / bare echo server: %.2f (bar at most %.1f: %s)\n", host_per_request / echo_per_request,
                kBar, host_per_request / echo_per_request <= kBar ? "met" : "not met");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_host_cpu: %s\n", error.what());
    return 1;
  }
  return 0;
}
