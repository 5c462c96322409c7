#pragma once
// The driver on the test bench with one started simulated board, a control
// handle and a read-only handle; requests go in as u32 words, and the board's
// counter registers and the shared block are read directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "common/board_registers.h"
#include "common/counter_properties.h"
#include "common/counter_state.h"
#include "common/ioctl_codes.h"
#include "common/result_code.h"
#include "common/shared_block.h"
#include "platform/board/board_bus.h"
#include "platform/board/board_clock.h"
#include "platform/kernel/framework.h"
#include "platform/kernel/test_bench.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/driver.h"

namespace zyn::sys::test {

namespace io = board_regs::io;

inline std::vector<std::byte> words(std::initializer_list<std::uint32_t> values) {
  std::vector<std::byte> bytes(values.size() * sizeof(std::uint32_t));
  std::size_t at = 0;
  for (std::uint32_t value : values)
    for (unsigned shift = 0; shift < 32; shift += 8) bytes[at++] = std::byte(static_cast<std::uint8_t>(value >> shift));
  return bytes;
}

inline std::uint32_t word_at(const std::vector<std::byte>& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) value |= std::to_integer<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
  return value;
}

class CounterTest : public ::testing::Test {
 protected:
  CounterTest() {
    std::random_device random;
    flash_directory_ = std::filesystem::temp_directory_path() / ("zyn-counters-" + std::to_string(random()));
    std::filesystem::create_directories(flash_directory_);
  }
  ~CounterTest() override {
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
    bench.remove_device(*device_);
  }

  kf::SentRequest send(const kf::FileHandle& file, std::uint32_t code, const std::vector<std::byte>& input,
                       std::size_t output_length = 0) {
    kf::SentRequest sent = bench.send(file, code, input, output_length);
    bench.run_work_items();
    EXPECT_TRUE(sent.wait());
    return sent;
  }

  nt::Status start(std::uint32_t function, std::uint32_t first, std::uint32_t count) {
    return send(control, IOCTL_COUNTER_START, words({function, first, count})).status();
  }
  nt::Status reset(std::uint32_t first, std::uint32_t count) {
    return send(control, IOCTL_COUNTER_RESET, words({first, count})).status();
  }
  // Sets the property of counters 0 and 1.
  nt::Status set_both(CounterPropertyId identifier, std::uint32_t value) {
    return send(control, IOCTL_COUNTER_SET_PROPERTY, words({identifier, 0, 2, value, value})).status();
  }

  std::uint32_t reg(std::size_t counter, std::uint32_t offset) {
    return board_->read(board_regs::kIoWindow, io::counter_block(counter) + offset, 4);
  }
  DEVICE_SHARED_DATA& block() { return *device_extension(*device_).Shared; }
  CntrState& state(std::size_t counter) { return block().CntrState[counter]; }
  std::uint32_t property(CounterPropertyId identifier, std::size_t counter) {
    return counter_property_array(block(), *find_counter_property(identifier))[counter];
  }

  std::filesystem::path flash_directory_;
  board::VirtualClock clock;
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
