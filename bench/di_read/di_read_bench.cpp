// ZynDiReadPorts of both DI ports, per call, against the same two bytes read
// by a bare volatile read of the mapped register window, against an empty
// entry point of the same shape called the way a host calls the library
// (through the table DriverInitialize fills), and against the same read sent
// as a request through the driver (ZynDeviceReadPorts). Reports the three
// ratios of the one run (CPU time per call, fastest of five repetitions): the entry point through the table over the empty
// table call (bar at most 1.5), the entry point over the bare read (target at
// most 10) and the request over the entry point (target at least 100).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "kernel_host_process.h"
#include "platform/user/device_file.h"
#include "platform/user/registry.h"
#include "platform/user/library_loader.h"
#include "zyn48io.h"

namespace {

constexpr std::uint32_t kDiRegisterOffset = 0x104;

struct Board {
  zyn::e2e::KernelHostProcess host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};
  std::unique_ptr<zyn::user::LoadedLibrary> library;
  ZynHandle device = nullptr;
  ZynHandle dio = nullptr;
  const volatile std::uint8_t* di_registers = nullptr;
  std::uint32_t di_physical = 0;
  std::unique_ptr<zyn::user::DeviceFile> file;

  static std::u16string map_entry_path() {
    zyn::user::RegistryKey key;
    std::vector<std::byte> data(1024);
    zyn::user::ValueInfo info;
    if (zyn::user::RegistryKey::open(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", key) != 0 ||
        key.query_value(u"0", data, info) != 0)
      throw std::runtime_error("no MapEntry value");
    std::u16string text(info.length / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    return text.substr(0, text.find(u'\0'));
  }

  template <class Function>
  Function* entry(const char* name) const {
    auto* function = reinterpret_cast<Function*>(library->procedure(name));
    if (function == nullptr) throw std::runtime_error(name);
    return function;
  }

  Board() {
    ::setenv("ZYN_LIBRARY_PATH", ZYN_LIBRARY_FOLDER, 1);
    if (zyn::user::LoadedLibrary::load(u"Zyn48io.DLL", library) != 0) throw std::runtime_error("cannot load the library");
    if (entry<ZynResult(int32_t, uint32_t, ZynHandle*)>("ZynDeviceOpen")(0, ZYN_OPEN_READ_ONLY, &device) != 0 ||
        entry<ZynResult(ZynHandle, uint32_t, uint32_t, ZynHandle*)>("ZynDeviceGetFuncHandle")(device, ZYN_KIND_DIO, 0,
                                                                                               &dio) != 0)
      throw std::runtime_error("cannot open the board");
    // The DI registers in this process: window 1 mapped by an open of our own.
    const std::u16string path = map_entry_path();
    if (zyn::user::DeviceFile::open(path, zyn::user::kGenericRead, zyn::user::kShareRead | zyn::user::kShareWrite,
                                    file) != 0)
      throw std::runtime_error("cannot open the board's device");
    zyn::RegisterMappings mappings{};
    std::uint32_t returned = 0;
    zyn::user::Overlapped overlapped;
    if (file->control(zyn::IOCTL_GET_REGISTER_MAPPINGS, {}, std::as_writable_bytes(std::span(&mappings, 1)), returned,
                      overlapped) != 0)
      throw std::runtime_error("no register mappings");
    di_registers = reinterpret_cast<const volatile std::uint8_t*>(mappings.Window1Address + kDiRegisterOffset);
    std::uint64_t addresses[5] = {};
    uint32_t length = 0;
    entry<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*, uint32_t*)>("ZynPropertyRead")(
        device, ZYN_PROP_BASE_ADDRESSES, sizeof addresses, addresses, &length, nullptr);
    di_physical = static_cast<std::uint32_t>(addresses[1] + kDiRegisterOffset);
  }
  ~Board() { entry<ZynResult(ZynHandle)>("ZynDeviceClose")(device); }
};

Board* board = nullptr;

using ReadPortsEntry = ZynResult(ZynHandle, uint32_t, uint32_t, uint8_t*);

// The cheapest entry point a host can call: same arguments, does nothing.
[[gnu::noinline]] ZynResult EmptyEntry(ZynHandle, uint32_t, uint32_t, uint8_t*) { return ZYN_RESULT_OK; }

// The host's table, filled by the library; EmptyEntry goes into a slot the
// library leaves alone.
constexpr std::uint32_t kEmptySlot = 78;
std::array<void*, ZYN_HOST_TABLE_SLOTS> host_table{};

// One call through slot `slot` of the host table per iteration; the pointer
// is fetched from the table each time, as a host calling by slot does.
void CallThroughTable(benchmark::State& state, std::uint32_t slot) {
  std::uint8_t ports[2];
  for (auto _ : state) {
    void* address = host_table[slot];
    benchmark::DoNotOptimize(address);
    benchmark::DoNotOptimize(reinterpret_cast<ReadPortsEntry*>(address)(board->dio, 0, 2, ports));
    benchmark::DoNotOptimize(ports);
  }
}

void TableEmptyEntry(benchmark::State& state) { CallThroughTable(state, kEmptySlot); }
void TableDiReadPorts(benchmark::State& state) { CallThroughTable(state, ZYN_SLOT_DI_READ_PORTS); }

void EntryPoint(benchmark::State& state) {
  auto* read = board->entry<ZynResult(ZynHandle, uint32_t, uint32_t, uint8_t*)>("ZynDiReadPorts");
  std::uint8_t ports[2];
  for (auto _ : state) {
    read(board->dio, 0, 2, ports);
    benchmark::DoNotOptimize(ports);
  }
}

void BareVolatileRead(benchmark::State& state) {
  const volatile std::uint8_t* registers = board->di_registers;
  std::uint8_t ports[2];
  for (auto _ : state) {
    ports[0] = registers[0];
    ports[1] = registers[1];
    benchmark::DoNotOptimize(ports);
  }
}

void Request(benchmark::State& state) {
  auto* read = board->entry<ZynResult(ZynHandle, uint32_t, uint32_t, void*)>("ZynDeviceReadPorts");
  std::uint8_t ports[2];
  for (auto _ : state) {
    read(board->device, board->di_physical, 2, ports);
    benchmark::DoNotOptimize(ports);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Board opened;
  board = &opened;
  if (opened.entry<ZynResult(uint32_t, void**)>("DriverInitialize")(sizeof host_table, host_table.data()) != 0 ||
      host_table[kEmptySlot] != nullptr) {
    std::cerr << "cannot fill the host table\n";
    return 1;
  }
  host_table[kEmptySlot] = reinterpret_cast<void*>(&EmptyEntry);
  struct Reporter : benchmark::ConsoleReporter {
    double entry = 0, bare = 0, request = 0, table_empty = 0, table_read = 0;
    // The fastest repetition's CPU time per call: on a shared two-core
    // machine the wall clock of a nanosecond call mostly measures the other
    // processes, and the fastest repetition is the one they disturbed least.
    static void keep_fastest(double& kept, double ns) { kept = kept == 0 ? ns : std::min(kept, ns); }
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration) continue;
        const double ns = run.GetAdjustedCPUTime();
        const std::string name = run.run_name.function_name;
        if (name == "EntryPoint") keep_fastest(entry, ns);
        if (name == "BareVolatileRead") keep_fastest(bare, ns);
        if (name == "Request") keep_fastest(request, ns);
        if (name == "TableEmptyEntry") keep_fastest(table_empty, ns);
        if (name == "TableDiReadPorts") keep_fastest(table_read, ns);
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  for (auto* registered : {benchmark::RegisterBenchmark("TableEmptyEntry", TableEmptyEntry),
                           benchmark::RegisterBenchmark("TableDiReadPorts", TableDiReadPorts),
                           benchmark::RegisterBenchmark("EntryPoint", EntryPoint),
                           benchmark::RegisterBenchmark("BareVolatileRead", BareVolatileRead)})
    registered->Repetitions(5);
  benchmark::RegisterBenchmark("Request", Request);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "ZynDiReadPorts (2 ports) / empty entry point, both through the host table: "
            << reporter.table_read / reporter.table_empty << " (bar <= 1.5)\n"
            << "ZynDiReadPorts / bare volatile read: " << reporter.entry / reporter.bare << " (target <= 10)\n"
            << "request / ZynDiReadPorts: " << reporter.request / reporter.entry << " (target >= 100)\n";
  benchmark::Shutdown();
  return 0;
}
