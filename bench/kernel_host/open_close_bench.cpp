// ZynDeviceOpen (with control) followed by ZynDeviceClose, against one request
// round trip through the driver (ZynDeviceReadPorts of one register), both
// through the library on the same kernel host, measured in alternating rounds
// of one run. Prints both medians and 99th percentiles and the ratio of the
// medians against its bar (at most 4).
//
//   bench_open_close [rounds]   (default 40, 200 of each per round)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel_host_process.h"
#include "platform/user/library_loader.h"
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
    if (const ZynResult result = call(); result != ZYN_RESULT_OK) {
      throw std::runtime_error("a call failed with " + std::to_string(result));
    }
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  try {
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
    std::vector<double> opens;
    std::vector<double> requests;
    std::uint8_t port = 0;
    for (int round = 0; round < rounds; ++round) {
      measure(opens, [&] {
        ZynHandle opened = nullptr;
        const ZynResult result = open(0, ZYN_OPEN_CONTROL, &opened);
        return result == ZYN_RESULT_OK ? close(opened) : result;
      });
      measure(requests, [&] { return read_ports(device, di_port, 1, &port); });
    }
    close(device);
    const double open_p50 = percentile(opens, 0.5);
    const double request_p50 = percentile(requests, 0.5);
    std::printf("open+close: p50 %.2f us, p99 %.2f us; one request round trip: p50 %.2f us, p99 %.2f us (%zu each)\n",
                open_p50, percentile(opens, 0.99), request_p50, percentile(requests, 0.99), opens.size());
    std::printf("open+close / request, p50: %.2f (bar at most %.1f: %s)\n", open_p50 / request_p50, kBar,
                open_p50 / request_p50 <= kBar ? "met" : "not met");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_open_close: %s\n", error.what());
    return 1;
  }
  return 0;
}
