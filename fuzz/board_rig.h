#pragma once
// The rig both fuzz targets drive: the driver Zyn48ios on a test bench with
// one simulated board, brought up once for the whole run and never torn down
// (the process ends with the run). Its state directory (the flash file and the
// system database) is removed when the process exits.
//
// Also the requests both targets send: a request code (one of the board's,
// one of them with its method or access bits changed, or any value) and input
// bytes that now and then name something the fuzzer could not guess.
#include <cstdint>
#include <span>

#include "common/shared_block.h"
#include "fuzz_input.h"
#include "platform/board/board_bus.h"
#include "platform/board/board_clock.h"
#include "platform/kernel/process.h"
#include "platform/kernel/test_bench.h"

namespace zyn::fuzz {

class BoardRig {
 public:
  // Aborts when the driver or the board does not come up.
  BoardRig();
  BoardRig(const BoardRig&) = delete;
  BoardRig& operator=(const BoardRig&) = delete;

  board::VirtualClock& clock() { return clock_; }
  kf::TestBench& bench() { return bench_; }
  board::Board& board() { return *board_; }
  kf::Device& device() { return *device_; }

  // The board's faults and inputs and the shared block back to the state
  // right after bring-up; only while no handle of the board is open.
  void reset_board();
  // An interrupt whose status register latches status (none when 0), serviced.
  void interrupt(std::uint32_t status);

 private:
  board::VirtualClock clock_;
  board::BoardBus bus_{clock_};
  kf::TestBench bench_;
  board::Board* board_ = nullptr;
  kf::Device* device_ = nullptr;
  DEVICE_SHARED_DATA brought_up_{};
};

// The largest buffer a request is given: past the largest request (a firmware block).
inline constexpr std::size_t kMaxBuffer = 5000;

std::uint32_t request_code(Reader& in);
// Writes into a request's input, now and then, what it cannot guess: the
// name of a stored setting, for setting requests, or the run's event, for
// event records (event 0: none).
void name_the_unguessable(std::uint32_t code, std::span<std::byte> input, kf::ObjectHandle event);

}  // namespace zyn::fuzz
