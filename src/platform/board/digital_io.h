#pragma once
// The DI and DO ports of window 1 and the per-port interrupt blocks.
//
// A DI bit reaches its port register at once, or, when the block's filter
// enables it, only after its new level has held for the filter interval (25 ns
// ticks); shorter pulses are swallowed. Every change of a port's reported
// level is checked against the port's interrupt block: the DI interrupt on the
// selected edge of bit 0, the status change on any enabled bit, the pattern
// match when the enabled bits come to equal the pattern. A source latches only
// while both its enable and the block enable are set. The DO ports are whatever
// the image holds: the driver's register writes and a client's direct stores
// land there alike.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/board/board_clock.h"
#include "platform/board/board_model.h"
#include "platform/board/register_image.h"

namespace zyn::board {

class DigitalIo {
 public:
  explicit DigitalIo(RegisterImage& io);

  // Each returns the status-register-0 bits the changes latch.
  std::uint32_t set_input(std::size_t port, std::uint8_t raw, Nanoseconds now);
  std::uint32_t advance(Nanoseconds now);           // filtered changes that have held long enough
  std::uint32_t block_written(std::size_t port);    // a filter enable cleared lets pending changes through

  std::uint8_t input(std::size_t port) const { return ports_[port].reported; }
  std::uint8_t raw_input(std::size_t port) const { return ports_[port].raw; }
  std::uint8_t output(std::size_t port) const;
  void publish_inputs();

 private:
  struct Port {
    std::uint8_t raw = 0;
    std::uint8_t reported = 0;
    std::uint8_t pending = 0;  // bits whose change waits out the filter, since pending_since
    std::array<Nanoseconds, 8> pending_since{};
    bool matched = false;
  };

  std::uint32_t control(std::size_t port) const;
  std::uint32_t configuration(std::size_t port) const;
  std::uint8_t filtered_bits(std::size_t port) const;
  Nanoseconds filter_interval(std::size_t port) const;
  std::uint32_t report(std::size_t port, std::uint8_t value);

  RegisterImage& io_;
  std::array<Port, kDiPortCount> ports_{};
};

}  // namespace zyn::board
