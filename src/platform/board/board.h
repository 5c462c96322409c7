#pragma once
// A simulated TMQ-6608RX on the platform's PCI bus.
//
// The board answers register accesses the way the hardware does: the
// identification window with its alternating signature and its kind register,
// the DI and DO ports, the per-port interrupt blocks with the interrupt status
// registers and a level interrupt line, the counter blocks measuring and
// counting with 25 ns ticks, and the flash mailbox over a flash that persists
// in a file. Its register windows are memfd-backed: a client that maps a window
// sees the live register image, reads the DI ports and writes the DO ports there.
//
// Besides the bus interface the board offers a stimulus interface, which plays
// the world around the board (input levels, pulse trains, wiring) and injects
// faults. Stimulus arguments out of range throw std::invalid_argument.
//
// Windows are numbered by kind: 0 identification, 1 digital I/O, interrupts
// and counters, 2 the client window (plain memory), 3 the flash mailbox; the
// bus lists them in the configured order.
//
// All public functions are safe to call from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/board/board_clock.h"
#include "platform/board/board_config.h"
#include "platform/board/faults.h"
#include "platform/kernel/bus_device.h"

namespace zyn::board {

class Board final : public kf::BusDevice, private ClockListener {
 public:
  // Reads the flash contents from the configured file. Throws
  // std::invalid_argument for a bad configuration and std::system_error when
  // the window memory cannot be created or the flash file cannot be read.
  Board(BoardConfig config, BoardClock& clock);
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const BoardConfig& config() const;

  // --- bus interface ---------------------------------------------------------
  kf::BusLocation location() const override;
  std::vector<kf::ResourceDescriptor> raw_resources() const override;
  std::vector<kf::ResourceDescriptor> translated_resources() const override;
  std::size_t window_count() const override;
  kf::WindowMemory window(std::size_t index) const override;
  // Accesses outside a window or of another width than 1, 2 or 4 read as
  // all ones and write nothing, as an unclaimed bus cycle does.
  std::uint32_t read(std::size_t window, std::uint64_t offset, unsigned width) override;
  void write(std::size_t window, std::uint64_t offset, unsigned width, std::uint32_t value) override;
  void connect_interrupt(kf::InterruptLine* line) override;
  bool interrupt_asserted() const override;
  // When the board last raised its line towards the connected line, on the
  // steady clock (CLOCK_MONOTONIC, comparable across processes); the clock's
  // epoch while it never did. Latency measurements start here.
  std::chrono::steady_clock::time_point line_raised_at() const;

  // --- digital inputs and outputs -------------------------------------------
  void set_di(std::size_t port, std::uint8_t value);
  void set_di_bit(std::size_t port, unsigned bit, bool level);
  // `count` pulses on one DI bit: away from its present level and back, each
  // edge taking effect (and raising its interrupts) in turn.
  void pulse_di(std::size_t port, unsigned bit, std::size_t count);
  std::uint8_t di(std::size_t port) const;         // the level the board reports (after its filter)
  std::uint8_t do_output(std::size_t port) const;  // the level the board drives, from the live image

  // --- counter inputs --------------------------------------------------------
  // A periodic input starting now with a rising edge; duty is the high share (0 < duty < 1).
  void feed_pulse_train(std::size_t counter, double hz, double duty);
  // `count` pulses at once from the input's present level and back.
  void feed_pulses(std::size_t counter, std::uint64_t count);
  // Holds the input at a level (ends a pulse train or a wiring).
  void set_counter_input(std::size_t counter, bool level);
  void set_counter_gate(std::size_t counter, bool level);  // the gate input, high when nothing drives it
  // Counter `to` sees counter `from`'s timer output on its input.
  void wire_timer_output(std::size_t from, std::size_t to);
  bool timer_output(std::size_t counter) const;

  // --- faults -----------------------------------------------------------------
  void inject(const Fault& fault);
  void clear_fault(FaultKind kind);
  void clear_faults();

  // --- flash --------------------------------------------------------------
  // A cold reset: the board loads the firmware image its flash holds (see
  // firmware_image.h), or its default firmware when the image is not whole.
  // Returns why the flash's image was rejected, or "".
  std::string cold_reset();
  // Why the image in the flash was rejected at the last power-up or cold reset, or "".
  std::string firmware_rejected() const;
  std::vector<std::uint8_t> flash_contents(std::uint32_t address, std::uint32_t length) const;

  struct State;

 private:
  void time_advanced(Nanoseconds now) override;
  void report_line();
  std::uint32_t read_constant_identification(std::uint64_t offset, unsigned width);

  BoardClock& clock_;
  std::unique_ptr<State> state_;
};

}  // namespace zyn::board
