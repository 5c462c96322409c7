// A firmware download of a 1 MiB payload through ZynFirmwareDownload, against
// what its blocks cost at the board's pace: blocks x (one request round trip +
// the busy time the board is configured with per block). Measured in the same
// run:
//   RoundTrip  a 4104-byte IOCTL_FLASH_WRITE_BLOCK the driver refuses at once
//              (the open has no control access): the request's round trip alone;
//   BareBlock  the same request accepted, sent straight to the driver as the
//              library's control open makes it: the driver's own time per block
//              (shown; BareBlock - RoundTrip - busy is what the driver adds).
// Reports download / (blocks x (RoundTrip + busy)) of the one run (bar at most
// 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/firmware_header.h"
#include "common/firmware_package.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "kernel_host_process.h"
#include "platform/board/board_config.h"
#include "platform/user/device_file.h"
#include "platform/user/library_loader.h"
#include "platform/user/registry.h"
#include "platform/win_error.h"
#include "zyn48io.h"

namespace {

constexpr std::size_t kPayload = 1 << 20;
constexpr std::uint32_t kBlocks = kPayload / zyn::kFlashBlockBytes;

struct Bench {
  zyn::e2e::KernelHostProcess host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};
  std::unique_ptr<zyn::user::LoadedLibrary> library;
  std::filesystem::path file = host.state_directory() / "bench.bin";

  template <class Function>
  Function* entry(const char* name) const {
    auto* function = reinterpret_cast<Function*>(library->procedure(name));
    if (function == nullptr) throw std::runtime_error(name);
    return function;
  }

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

  Bench() {
    ::setenv("ZYN_LIBRARY_PATH", ZYN_LIBRARY_FOLDER, 1);
    if (zyn::user::LoadedLibrary::load(u"Zyn48io.DLL", library) != 0) throw std::runtime_error("cannot load the library");
    // A package whose image (its own header and body) fills kPayload bytes.
    const std::vector<std::uint8_t> body(kPayload - zyn::firmware::kImageHeaderBytes, 0x5A);
    const auto package = zyn::firmware::make_package("TMQ", "1.9.0.0", 0x01090000, body);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
  }
};

Bench* bench = nullptr;

// The library's download, with the device opened for control around it.
void Download(benchmark::State& state) {
  ZynHandle device = nullptr;
  if (bench->entry<ZynResult(int32_t, uint32_t, ZynHandle*)>("ZynDeviceOpen")(0, ZYN_OPEN_CONTROL, &device) != 0)
    throw std::runtime_error("cannot open the board");
  auto* check = bench->entry<ZynResult(ZynHandle, const char*, ZynFirmwareCheckResult*)>("ZynFirmwareCheck");
  auto* download = bench->entry<ZynResult(ZynHandle, const char*, const ZynFirmwareCheckResult*,
                                          ZynFirmwareProgressFn, void*, ZynFirmwareDownloadResult*)>(
      "ZynFirmwareDownload");
  ZynFirmwareCheckResult checked{};
  check(device, bench->file.c_str(), &checked);
  for (auto _ : state) {
    ZynFirmwareDownloadResult result{};
    download(device, bench->file.c_str(), &checked, nullptr, nullptr, &result);
    if (result.outcome != ZYN_FIRMWARE_DOWNLOADED || result.blocks_sent != kBlocks) state.SkipWithError(result.message);
  }
  bench->entry<ZynResult(ZynHandle)>("ZynDeviceClose")(device);
}

std::unique_ptr<zyn::user::DeviceFile> open_board(std::uint32_t access) {
  std::unique_ptr<zyn::user::DeviceFile> file;
  if (zyn::user::DeviceFile::open(Bench::map_entry_path(), access, zyn::user::kShareRead | zyn::user::kShareWrite,
                                  file) != 0)
    throw std::runtime_error("cannot open the board's device");
  return file;
}

// The block request's round trip without the board: an open without control
// access is refused by the driver before the request reaches the mailbox.
void RoundTrip(benchmark::State& state) {
  const auto file = open_board(zyn::user::kGenericRead);
  zyn::FlashWriteBlockInput block{};
  block.Address = zyn::firmware::kHighImageOffset;
  block.Length = zyn::kFlashBlockBytes;
  zyn::FlashWriteBlockOutput output{};
  for (auto _ : state) {
    std::uint32_t returned = 0;
    zyn::user::Overlapped overlapped;
    if (file->control(zyn::IOCTL_FLASH_WRITE_BLOCK, std::as_bytes(std::span(&block, 1)),
                      std::as_writable_bytes(std::span(&output, 1)), returned, overlapped) == 0)
      state.SkipWithError("a block was accepted without control access");
  }
}

// One block straight to the driver, as the library's control open makes it.
void BareBlock(benchmark::State& state) {
  const auto file = open_board(zyn::user::kGenericRead | zyn::user::kGenericWrite);
  zyn::FlashWriteBlockInput block{};
  block.Address = zyn::firmware::kHighImageOffset;
  block.Length = zyn::kFlashBlockBytes;
  block.Data.fill(0x5A);
  zyn::FlashWriteBlockOutput output{};
  for (auto _ : state) {
    std::uint32_t returned = 0;
    zyn::user::Overlapped overlapped;
    // The driver keeps a block pending while the board is busy with it.
    zyn::win::ErrorCode error = file->control(zyn::IOCTL_FLASH_WRITE_BLOCK, std::as_bytes(std::span(&block, 1)),
                                              std::as_writable_bytes(std::span(&output, 1)), returned, overlapped);
    if (error == zyn::win::kIoPending) error = file->overlapped_result(overlapped, returned, true);
    if (error != 0 || output.Accepted != 1) {
      state.SkipWithError("block refused");
      break;
    }
    block.Address += zyn::kFlashBlockBytes;
    if (block.Address >= zyn::firmware::kHighImageOffset + kPayload) block.Address = zyn::firmware::kHighImageOffset;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Bench opened;
  bench = &opened;
  struct Reporter : benchmark::ConsoleReporter {
    // Seconds per iteration.
    double download = 0, block = 0, round_trip = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        if (run.benchmark_name().starts_with("Download")) download = seconds;
        if (run.benchmark_name().starts_with("BareBlock")) block = seconds;
        if (run.benchmark_name().starts_with("RoundTrip")) round_trip = seconds;
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RegisterBenchmark("RoundTrip", RoundTrip)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BareBlock", BareBlock)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Download", Download)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double busy = std::chrono::duration<double>(zyn::board::BoardConfig{}.flash_write_busy).count();
  const double paced = reporter.round_trip + busy;
  std::printf("per block: round trip %.1f us + board busy %.1f us = %.1f us; the driver's block %.1f us; "
              "download %.1f us per block\n",
              reporter.round_trip * 1e6, busy * 1e6, paced * 1e6, reporter.block * 1e6,
              reporter.download * 1e6 / kBlocks);
  const double ratio = reporter.download / (kBlocks * paced);
  std::printf("1 MiB download / (%u blocks x (round trip + board busy)): %.3f (bar at most 1.5: %s)\n", kBlocks,
              ratio, ratio <= 1.5 ? "met" : "not met");
  benchmark::Shutdown();
  return 0;
}
