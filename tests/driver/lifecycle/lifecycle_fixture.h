/*
 * Hosts the driver on the framework's test bench together with a simulated board bus and a system
 * database. LifecycleTest loads the driver in SetUp. Its helpers build a board configuration, put
 * the board on the bus, hand it to the driver through add-device and may start it, then read the
 * driver's extension, the shared block and the keys under kRootPath directly. FlashDirectory gives
 * each fixture its own temporary directory for board state and removes it on destruction. The
 * members are declared so that the clock exists before the bus that is built from it.
 */
#pragma once
// The driver on the framework's test bench with simulated boards on a bus:
// boards are added with a configuration, started and stopped through the
// bench, and the driver's extension and the system database are inspected
// directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/board_registers.h"
#include "common/ioctl_codes.h"
#include "common/shared_block.h"
#include "platform/board/board_bus.h"
#include "platform/board/board_clock.h"
#include "platform/kernel/framework.h"
#include "platform/kernel/test_bench.h"
#include "platform/registry/database.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/driver.h"

namespace zyn::sys::test {

// Root of every path built by key and key_exists.
inline constexpr std::u16string_view kRootPath = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX";
inline constexpr kf::AccessMask kReadOnly = kf::kGenericRead;
inline constexpr kf::AccessMask kReadWrite = kf::kGenericRead | kf::kGenericWrite;

class FlashDirectory {
 public:
  // A random number in the name keeps the directories of separate fixtures apart.
  FlashDirectory() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("zyn-lifecycle-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~FlashDirectory() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  // Not copyable, so only one owner removes the directory.
  FlashDirectory(const FlashDirectory&) = delete;
  FlashDirectory& operator=(const FlashDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class LifecycleTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body.
  void SetUp() override { ASSERT_EQ(bench.load_driver(&driver_entry, u"Zyn48ios"), nt::kSuccess); }

  // Defaults are switch 0 at slot 3, on bus 1 with function 0. Each board keeps its state in this
  // fixture's directory.
  board::BoardConfig config(std::uint8_t switch_value = 0, std::uint32_t slot = 3) {
    board::BoardConfig c;
    c.switch_value = switch_value;
    c.location = {1, slot, 0, "PCI bus 1, device " + std::to_string(slot) + ", function 0"};
    c.state_directory = flash.path();
    return c;
  }

  board::Board& add_board(board::BoardConfig c) { return bus.add(std::move(c)); }

  // A board added to the bus and to the driver (add-device), not started.
  kf::Device& add(board::Board& board) { return bench.add_device(board); }
  // EXPECT rather than ASSERT: a failed start is recorded, but the device is still returned, so
  // the caller can go on inspecting it.
  kf::Device& add_started(board::Board& board) {
    kf::Device& device = add(board);
    EXPECT_EQ(bench.start_device(device), nt::kSuccess);
    return device;
  }

  static DEVICE_EXTENSION& extension(kf::Device& device) { return device_extension(device); }
  static DEVICE_SHARED_DATA& block(kf::Device& device) { return *extension(device).Shared; }

  // True only when every register window of the extension has a null kernel address.
  static bool no_window_mapped(kf::Device& device) {
    for (const RegisterWindow& window : extension(device).Windows)
      if (window.Va != nullptr) return false;
    return true;
  }

  reg::Database& db() { return bench.registry(); }

  reg::Key key(std::u16string_view relative, reg::Disposition disposition = reg::Disposition::kOpenExisting) {
    reg::Key k;
    // An empty relative path names the root key itself. By default the key must already exist, and
    // a missing key is reported while the empty handle is still returned.
    const std::u16string path = std::u16string(kRootPath) + (relative.empty() ? u"" : u"\\") + std::u16string(relative);
    EXPECT_EQ(db().open_key(path, disposition, k), nt::kSuccess) << "key missing";
    return k;
  }

  // Unlike key, reports nothing when the key is missing.
  bool key_exists(std::u16string_view relative) {
    reg::Key k;
    return db().open_key(std::u16string(kRootPath) + u"\\" + std::u16string(relative), reg::Disposition::kOpenExisting,
                         k) == nt::kSuccess;
  }

  reg::Bytes value(std::u16string_view relative, std::u16string_view name) {
    const reg::Key k = key(relative);
    // Queries into a 4096-byte buffer, then shrinks it to the stored length. Any failed query
    // gives an empty result.
    std::vector<std::byte> buffer(4096);
    reg::ValueInfo info;
    if (db().query_value(k, name, buffer, info) != nt::kSuccess) return {};
    buffer.resize(info.length);
    return buffer;
  }

  std::uint32_t number_value(std::u16string_view relative, std::u16string_view name) {
    // Empty or non-number data becomes 0xFFFFFFFF.
    return reg::number_from_data(value(relative, name)).value_or(0xFFFFFFFF);
  }

  void set_value(std::u16string_view relative, std::u16string_view name, reg::ValueType type,
                 std::span<const std::byte> data) {
    // Creates the key when it is missing, so a test can seed keys from nothing.
    const reg::Key k = key(relative, reg::Disposition::kOpenOrCreate);
    ASSERT_EQ(db().set_value(k, name, type, data), nt::kSuccess);
  }

  // A key of another board: product, switch, bus and slot as given.
  void add_device_key(std::u16string_view name, std::uint32_t product, std::uint32_t board_id, std::uint32_t bus_number,
                      std::uint32_t slot) {
    set_value(name, u"ProductID", reg::kNumber, reg::number_data(product));
    set_value(name, u"BoardID", reg::kNumber, reg::number_data(board_id));
    set_value(name, u"BusNumber", reg::kNumber, reg::number_data(bus_number));
    set_value(name, u"SlotNumber", reg::kNumber, reg::number_data(slot));
  }

  // A request on a handle, with its work items run to completion.
  kf::SentRequest request(const kf::FileHandle& file, std::uint32_t code, std::span<const std::byte> input,
                          std::size_t output_length) {
    // Work items are run before waiting, so a request the driver completes from a work item has
    // finished by the time it is returned.
    kf::SentRequest sent = bench.send(file, code, input, output_length);
    bench.run_work_items();
    EXPECT_TRUE(sent.wait());
    return sent;
  }

  FlashDirectory flash;
  board::VirtualClock clock;
  board::BoardBus bus{clock};
  kf::TestBench bench;
};

// Read-only byte view of a single object, for passing as request input or value data.
inline std::span<const std::byte> bytes_of(const auto& object) { return std::as_bytes(std::span(&object, 1)); }

}  // namespace zyn::sys::test
