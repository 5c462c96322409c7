/*
 * Provides CounterTest, a started-board fixture on a virtual clock. Its helpers encode counter
 * requests as u32 words, send them and let queued work items run, and read back the counter
 * registers, per-counter state and property arrays from the shared block.
 */
#pragma once
// The driver on the test bench with one started simulated board, a control
// handle and a read-only handle (see started_board_fixture.h); requests go in as u32 words, and the board's
// counter registers and the shared block are read directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/board_registers.h"
#include "common/counter_property_arrays.h"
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
#include "support/started_board_fixture.h"

namespace zyn::sys::test {

namespace io = board_regs::io;

// Encodes each value little-endian: words({0x01020304}) gives the bytes 04 03 02 01.
inline std::vector<std::byte> words(std::initializer_list<std::uint32_t> values) {
  std::vector<std::byte> bytes(values.size() * sizeof(std::uint32_t));
  std::size_t at = 0;
  for (std::uint32_t value : values)
    for (unsigned shift = 0; shift < 32; shift += 8) bytes[at++] = std::byte(static_cast<std::uint8_t>(value >> shift));
  return bytes;
}

class CounterTest : public StartedBoardFixture<board::VirtualClock> {
 protected:
  CounterTest() : StartedBoardFixture("counters") {}

  kf::SentRequest send(const kf::FileHandle& file, std::uint32_t code, const std::vector<std::byte>& input,
                       std::size_t output_length = 0) {
    kf::SentRequest sent = bench.send(file, code, input, output_length);
    // Queued work items run before the wait, so a request whose handling went to a work item can
    // complete.
    bench.run_work_items();
    // A false wait() fails the test, yet the request is still returned so its status can be
    // checked.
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
    // The input is the identifier, first counter 0, count 2, then one value for each counter.
    return send(control, IOCTL_COUNTER_SET_PROPERTY, words({identifier, 0, 2, value, value})).status();
  }

  std::uint32_t reg(std::size_t counter, std::uint32_t offset) {
    // Reads the 4-byte register at offset in the counter's block of the I/O window.
    return board_->read(board_regs::kIoWindow, io::counter_block(counter) + offset, 4);
  }
  DEVICE_SHARED_DATA& block() { return *device_extension(*device_).Shared; }
  CntrState& state(std::size_t counter) { return block().CntrState[counter]; }
  std::uint32_t property(CounterPropertyId identifier, std::size_t counter) {
    // Looks the property up by identifier and indexes its array in the block by counter.
    return counter_property_array(block(), *find_counter_property(identifier))[counter];
  }
};

}  // namespace zyn::sys::test
