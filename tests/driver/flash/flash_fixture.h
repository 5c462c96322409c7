#pragma once
// The driver on the test bench with one started simulated board on a
// real-time clock (the mailbox's busy time passes by itself), a control handle
// and a read-only handle. The board's mailbox registers and flash are read
// directly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "common/board_registers.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "platform/board/board_bus.h"
#include "platform/board/board_clock.h"
#include "platform/kernel/framework.h"
#include "platform/kernel/test_bench.h"
#include "wnt_sys/device_extension.h"
#include "wnt_sys/driver.h"
#include "support/started_board_fixture.h"

namespace zyn::sys::test {

namespace flash = board_regs::flash;

inline void append_u32(std::vector<std::byte>& bytes, std::uint32_t value) {
  for (unsigned shift = 0; shift < 32; shift += 8)
    bytes.push_back(std::byte(static_cast<std::uint8_t>(value >> shift)));
}

// A firmware block request's input: address, length, then `data`.
inline std::vector<std::byte> block_input(std::uint32_t address, std::uint32_t length,
                                          const std::vector<std::uint8_t>& data) {
  std::vector<std::byte> input;
  append_u32(input, address);
  append_u32(input, length);
  for (std::uint8_t byte : data) input.push_back(std::byte(byte));
  return input;
}

inline std::vector<std::uint8_t> pattern(std::size_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(seed + 7 * i);
  return data;
}

class FlashTest : public StartedBoardFixture<board::RealTimeClock> {
 protected:
  FlashTest() : StartedBoardFixture("flash") {}

  void before_removal() override { EXPECT_TRUE(bench.settle()); }

  kf::SentRequest send(const kf::FileHandle& file, std::uint32_t code, const std::vector<std::byte>& input,
                       std::size_t output_length = 0) {
    kf::SentRequest sent = bench.send(file, code, input, output_length);
    bench.run_work_items();
    return sent;
  }
  kf::SentRequest finished(const kf::FileHandle& file, std::uint32_t code, const std::vector<std::byte>& input,
                           std::size_t output_length = 0) {
    kf::SentRequest sent = send(file, code, input, output_length);
    EXPECT_TRUE(sent.wait());
    return sent;
  }

  kf::SentRequest write_block(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return send(control, IOCTL_FLASH_WRITE_BLOCK,
                block_input(address, static_cast<std::uint32_t>(data.size()), data), sizeof(FlashWriteBlockOutput));
  }

  // Waits until the worker's command keeps the (never ready) mailbox busy.
  bool mailbox_busy_soon() { return mailbox_soon(flash::kStatusBusy); }
  // Waits until the board has finished the command on the mailbox.
  bool mailbox_idle_soon() { return mailbox_soon(0); }

  bool mailbox_soon(std::uint32_t busy) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((mailbox(flash::kStatus) & flash::kStatusBusy) != busy) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  std::uint32_t mailbox(std::uint32_t offset) { return board_->read(board_regs::kFlashWindow, offset, 4); }
  DEVICE_EXTENSION& extension() { return device_extension(*device_); }
};

}  // namespace zyn::sys::test
