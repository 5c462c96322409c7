// ZynDeviceOpen (with control) followed by ZynDeviceClose, against one request
// round trip through the driver (a read of one DI port register), measured in
// alternating rounds of one run, the request two ways:
//   ring   - ZynDeviceReadPorts through the library, which sends it through the
//            thread's request ring
//   socket - the same register read (IOCTL_PHYS_READ) as a message on a thread
//            socket without a ring, as every request travelled when the bar was
//            set
// Prints medians and 99th percentiles, both ratios, and the ratio of the
// medians against the socket request for the bar (at most 4); the load
// average at the start and the end.
//
//   bench_open_close [rounds]   (default 40, 200 of each per round)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "kernel_host_process.h"
#include "platform/user/library_loader.h"
#include "socket_client.h"
#include "zyn48io.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPerRound = 200;
constexpr std::uint32_t kDiRegisterOffset = 0x104;
constexpr double kBar = 4.0;

double percentile(std::vector<double> samples, double fraction) {
  const auto at = samples.begin() + static_cast<std::ptrdiff_t>(fraction * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), at, samples.end());
  return *at;
}

template <class Function>
Function* entry(const zyn::user::LoadedLibrary& library, const char* name) {
  auto* function = reinterpret_cast<Function*>(library.procedure(name));
  if (function == nullptr) throw std::runtime_error(name);
  return function;
}

template <class Call>
void measure(std::vector<double>& samples, Call&& call) {
  for (int i = 0; i < kPerRound; ++i) {
    const auto start = Clock::now();
    if (!call()) throw std::runtime_error("a call failed");
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

void print(const char* what, const std::vector<double>& samples) {
  std::printf("%-51s p50 %8.2f us, p99 %8.2f us (%zu)\n", what, percentile(samples, 0.5), percentile(samples, 0.99),
              samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  try {
    std::printf("load average at start: %s\n", zyn::bench::load_average().c_str());
    zyn::e2e::KernelHostProcess host({.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}});
    ::setenv("ZYN_LIBRARY_PATH", ZYN_LIBRARY_FOLDER, 1);
    std::unique_ptr<zyn::user::LoadedLibrary> library;
    if (zyn::user::LoadedLibrary::load(u"Zyn48io.DLL", library) != 0) throw std::runtime_error("cannot load the library");
    auto* open = entry<ZynResult(int32_t, uint32_t, ZynHandle*)>(*library, "ZynDeviceOpen");
    auto* close = entry<ZynResult(ZynHandle)>(*library, "ZynDeviceClose");
    auto* read_ports = entry<ZynResult(ZynHandle, uint32_t, uint32_t, void*)>(*library, "ZynDeviceReadPorts");
    auto* read_property =
        entry<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*, uint32_t*)>(*library, "ZynPropertyRead");

    ZynHandle device = nullptr;
    if (open(0, ZYN_OPEN_READ_ONLY, &device) != ZYN_RESULT_OK) throw std::runtime_error("cannot open the board");
    // The first DI port register: its bus address, in window 1.
    std::uint64_t windows[5] = {};
    std::uint32_t length = 0;
    if (read_property(device, ZYN_PROP_BASE_ADDRESSES, sizeof windows, windows, &length, nullptr) != ZYN_RESULT_OK) {
      throw std::runtime_error("no register windows");
    }
    const auto di_port = static_cast<std::uint32_t>(windows[1] + kDiRegisterOffset);
    const std::string path = host.admin()->devices().at(0).interface_path;
    zyn::bench::SocketClient socket(host.state_directory(), std::u16string(path.begin(), path.end()));
    const zyn::PhysAddressHeader register_address{di_port};
    const auto register_bytes = std::as_bytes(std::span(&register_address, 1));

    std::vector<double> opens;
    std::vector<double> ring_requests;
    std::vector<double> socket_requests;
    std::uint8_t port = 0;
    for (int round = 0; round < rounds; ++round) {
      measure(opens, [&] {
        ZynHandle opened = nullptr;
        return open(0, ZYN_OPEN_CONTROL, &opened) == ZYN_RESULT_OK && close(opened) == ZYN_RESULT_OK;
      });
      measure(ring_requests, [&] { return read_ports(device, di_port, 1, &port) == ZYN_RESULT_OK; });
      measure(socket_requests, [&] { return socket.round_trip(zyn::IOCTL_PHYS_READ, register_bytes, 1); });
    }
    close(device);
    print("open+close:", opens);
    print("one request round trip, ring (ZynDeviceReadPorts):", ring_requests);
    print("one request round trip, socket (the same read):", socket_requests);
    const double open_p50 = percentile(opens, 0.5);
    const double by_ring = open_p50 / percentile(ring_requests, 0.5);
    const double by_socket = open_p50 / percentile(socket_requests, 0.5);
    std::printf("open+close / ring request, p50: %.2f (for scale)\n", by_ring);
    std::printf("open+close / socket request, p50: %.2f (the bar's line, against the socket request: at most %.1f,"
                " %s)\n",
                by_socket, kBar, by_socket <= kBar ? "met" : "not met");
    std::printf("load average at end: %s\n", zyn::bench::load_average().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_open_close: %s\n", error.what());
    return 1;
  }
  return 0;
}
