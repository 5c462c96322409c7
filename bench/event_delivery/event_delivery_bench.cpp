// Events at the full stimulus rate: the kernel host's stimulus channel gives
// DI channel 0 one pulse after another as fast as it answers, while a client
// thread waits for DI interrupt 0 as a host does (poll, read, clear the flag).
// Afterwards the driver's counts are read with ZynEventGetCounts. Prints
//   pulses      P: rising edges the board's input received
//   counted     O: occurrences the driver's service routine took
//   signalled   S: wake-ups the driver gave (once per clearing)
//   delivered   D: wake-ups the client's wait returned with
// and each loss: P - O pulses merged in the board's status bit before the
// service routine took it (the board keeps no count of them), O - S
// occurrences merged into a pending wake-up (counted by the driver and
// reported by zyn watch and the Python binding), S - D wake-ups the client
// never saw (must be 0). The bar: every loss is counted and reported, that
// is S == D and every occurrence the driver took is in O.
//
//   bench_event_delivery [pulses]   (default 20000)
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "kernel_host_process.h"
#include "platform/user/library_loader.h"
#include "zyn48io.h"

namespace {

using namespace zyn;
using Clock = std::chrono::steady_clock;

constexpr const char* kBoard = "switch=0,bus=1,slot=4";
constexpr uint32_t kEvent = ZYN_EVENT_DI_INTERRUPT(0);
constexpr auto kQuiet = std::chrono::milliseconds(300);

struct Library {
  std::unique_ptr<user::LoadedLibrary> loaded;

  template <class Function>
  Function* entry(const char* name) const {
    auto* function = reinterpret_cast<Function*>(loaded->procedure(name));
    if (function == nullptr) throw std::runtime_error(std::string("no entry point ") + name);
    return function;
  }
};

struct Counts {
  std::uint64_t occurrences = 0;
  std::uint64_t signals = 0;
};

int run(std::uint64_t pulses) {
  e2e::KernelHostProcess host{{.boards = {kBoard}, .driver = {}, .arguments = {}}};
  const std::unique_ptr<khost::AdminClient> admin = host.admin();
  const std::string address = admin->devices().at(0).address;
  ::setenv("ZYN_LIBRARY_PATH", ZYN_LIBRARY_FOLDER, 1);
  Library library;
  if (user::LoadedLibrary::load(u"Zyn48io.DLL", library.loaded) != 0) throw std::runtime_error("cannot load the library");
  const auto open = library.entry<decltype(ZynDeviceOpen)>("ZynDeviceOpen");
  const auto close = library.entry<decltype(ZynDeviceClose)>("ZynDeviceClose");
  const auto function = library.entry<decltype(ZynDeviceGetFuncHandle)>("ZynDeviceGetFuncHandle");
  const auto get_handle = library.entry<decltype(ZynEventGetHandle)>("ZynEventGetHandle");
  const auto snap_start = library.entry<decltype(ZynDiSnapStart)>("ZynDiSnapStart");
  const auto clear_flag = library.entry<decltype(ZynEventClearFlag)>("ZynEventClearFlag");
  const auto get_counts = library.entry<decltype(ZynEventGetCounts)>("ZynEventGetCounts");

  ZynHandle device = nullptr, dio = nullptr;
  ZynEventHandle event = 0;
  if (open(0, ZYN_OPEN_CONTROL, &device) != 0 || function(device, ZYN_KIND_DIO, 0, &dio) != 0 ||
      get_handle(dio, kEvent, &event) != 0 || snap_start(dio, kEvent, 0, 2, nullptr) != 0)
    throw std::runtime_error("cannot arm DI interrupt 0");
  const auto counts = [&] {
    Counts c;
    if (get_counts(dio, kEvent, &c.occurrences, &c.signals) != 0) throw std::runtime_error("no event counts");
    return c;
  };
  admin->set_di(address, 0, 0);
  const Counts start = counts();

  std::atomic<bool> stimulus_done{false};
  std::atomic<std::uint64_t> delivered{0};
  std::atomic<Clock::rep> last_delivery{Clock::now().time_since_epoch().count()};
  std::jthread client([&] {
    pollfd entry{static_cast<int>(event), POLLIN, 0};
    while (true) {
      if (::poll(&entry, 1, 50) == 1) {
        std::uint64_t woken = 0;
        if (::read(entry.fd, &woken, sizeof woken) == sizeof woken) {
          clear_flag(dio, kEvent, 0, 0);
          delivered.fetch_add(1);
          last_delivery = Clock::now().time_since_epoch().count();
          continue;
        }
      }
      if (stimulus_done && Clock::now() - Clock::time_point(Clock::duration(last_delivery.load())) > kQuiet) return;
    }
  });

  const std::string pulse = "pulse-di " + address + " 0 0 1";
  const auto began = Clock::now();
  for (std::uint64_t i = 0; i < pulses; ++i) admin->command(pulse);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  stimulus_done = true;
  client.join();
  // The last occurrences are taken by the time the client has been quiet.
  const Counts end = counts();
  close(device);

  const std::uint64_t counted = end.occurrences - start.occurrences;
  const std::uint64_t signalled = end.signals - start.signals;
  const std::uint64_t woken = delivered.load();
  const auto share = [pulses](std::uint64_t n) { return 100.0 * static_cast<double>(n) / static_cast<double>(pulses); };
  std::printf("pulses %llu in %.2f s (%.0f per second, the stimulus channel's full rate)\n",
              static_cast<unsigned long long>(pulses), seconds, static_cast<double>(pulses) / seconds);
  std::printf("counted by the driver %llu (%.1f%%), signalled %llu, delivered to the client %llu (%.1f%%)\n",
              static_cast<unsigned long long>(counted), share(counted), static_cast<unsigned long long>(signalled),
              static_cast<unsigned long long>(woken), share(woken));
  std::printf("losses: %llu pulses merged in the board's status bit before the driver took it (not countable by the "
              "driver); %llu occurrences merged into pending wake-ups (counted, reported per wake-up); %lld wake-ups "
              "the client missed\n",
              static_cast<unsigned long long>(pulses - counted), static_cast<unsigned long long>(counted - signalled),
              static_cast<long long>(signalled) - static_cast<long long>(woken));
  std::printf("delivered / pulses: %.3f, counted / pulses: %.3f, every loss after the board counted: %s (bar: every "
              "loss counted and reported)\n",
              static_cast<double>(woken) / static_cast<double>(pulses),
              static_cast<double>(counted) / static_cast<double>(pulses),
              signalled == woken && counted <= pulses ? "yes" : "NO");
  return signalled == woken && counted <= pulses ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t pulses = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
  if (pulses == 0) {
    std::fprintf(stderr, "usage: bench_event_delivery [pulses]\n");
    return 2;
  }
  try {
    return run(pulses);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_event_delivery: %s\n", error.what());
    return 1;
  }
}
