#pragma once
// The inside of a Board: its register images and the parts that give the
// registers their behaviour, all guarded by one mutex.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <string>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/board_model.h"
#include "platform/board/counter_block.h"
#include "platform/board/digital_io.h"
#include "platform/board/fault_set.h"
#include "platform/board/flash_mailbox.h"
#include "platform/board/flash_store.h"
#include "platform/board/identification.h"
#include "platform/board/input_signal.h"
#include "platform/board/interrupt_status.h"
#include "platform/board/register_image.h"

namespace zyn::board {

// What drives a counter's input: a signal from outside, or another counter's timer output.
struct CounterInput {
  InputSignal signal = InputSignal::steady(false);
  std::optional<std::size_t> wired_from;
};

struct Board::State {
  explicit State(BoardConfig board_config);

  RegisterImage& image(std::size_t window) { return *windows[window]; }
  std::uint64_t physical(std::size_t window) const {
    return config.physical_base + window * kWindowSpacing;
  }
  InputSignal input_of(std::size_t counter) const;

  // Each of the following expects `mutex` held.
  void catch_up(Nanoseconds clock_now);
  void switch_input(std::size_t counter, CounterInput input);
  void counter_command_written(std::size_t counter);
  void latch(std::uint32_t status_bits);
  // Boots the firmware the flash holds (or the default) and remembers why an image was rejected.
  void boot();
  Picoseconds now_ps() const { return static_cast<Picoseconds>(now.count()) * 1000; }

  const BoardConfig config;
  mutable std::mutex mutex;
  Nanoseconds now{0};
  std::array<std::unique_ptr<RegisterImage>, board_regs::kWindowCount> windows;
  FaultSet faults;
  FlashStore flash;
  Identification identification;
  std::string firmware_rejected;
  InterruptStatus interrupts;
  DigitalIo digital;
  std::vector<CounterBlock> counters;
  std::array<CounterInput, kCounterCount> inputs{};
  FlashMailbox mailbox;

  // Interrupt line reporting, serialised apart from the register state. The
  // line is told of a change after line_mutex is released; line_reports
  // counts the reports under way, and a new line waits on line_idle for none.
  std::mutex line_mutex;
  std::condition_variable line_idle;
  kf::InterruptLine* line = nullptr;
  bool line_reported = false;
  std::size_t line_reports = 0;
  std::atomic<std::chrono::steady_clock::time_point> line_raised_at{};
};

}  // namespace zyn::board
