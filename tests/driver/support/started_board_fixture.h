#pragma once
// The driver on the test bench with one started simulated board in a state
// directory of its own, a control handle, a read-only handle and a handle that
// may send changing requests without holding control access. The board runs
// on the clock the fixture is given.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/board/board_bus.h"
#include "platform/board/board_clock.h"
#include "platform/kernel/framework.h"
#include "platform/kernel/test_bench.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/driver.h"

namespace zyn::sys::test {

// The little-endian u32 at `offset` of a request's output.
inline std::uint32_t word_at(const std::vector<std::byte>& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) value |= std::to_integer<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
  return value;
}

template <typename Clock>
class StartedBoardFixture : public ::testing::Test {
 protected:
  explicit StartedBoardFixture(const std::string& name) {
    std::random_device random;
    flash_directory_ = std::filesystem::temp_directory_path() / ("zyn-" + name + "-" + std::to_string(random()));
    std::filesystem::create_directories(flash_directory_);
  }
  ~StartedBoardFixture() override {
    std::error_code ignored;
    std::filesystem::remove_all(flash_directory_, ignored);
  }

  void SetUp() override {
    ASSERT_EQ(bench.load_driver(&driver_entry, u"Zyn48ios"), nt::kSuccess);
    board::BoardConfig config;
    config.location = {1, 3, 0, "PCI bus 1, device 3, function 0"};
    config.state_directory = flash_directory_;
    board_ = &bus.add(config);
    device_ = &bench.add_device(*board_);
    ASSERT_EQ(bench.start_device(*device_), nt::kSuccess);
    control = bench.open(*device_, kf::kGenericRead | kf::kGenericWrite);
    reader = bench.open(*device_, kf::kGenericRead);
    writer = bench.open(*device_, kf::kGenericRead | kf::kFileWriteData);
  }

  void TearDown() override {
    if (control) bench.close(control);
    if (reader) bench.close(reader);
    if (writer) bench.close(writer);
    before_removal();
    bench.remove_device(*device_);
  }

  // Runs after the handles are closed and before the device goes away.
  virtual void before_removal() {}

  std::filesystem::path flash_directory_;
  Clock clock;
  board::BoardBus bus{clock};
  kf::TestBench bench;
  board::Board* board_ = nullptr;
  kf::Device* device_ = nullptr;
  kf::FileHandle control;
  kf::FileHandle reader;
  // May send changing requests, but does not hold control access.
  kf::FileHandle writer;
};

}  // namespace zyn::sys::test
