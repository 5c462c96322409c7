#pragma once
// The board's sense of time. Counters, the digital-input filter and the flash
// mailbox's busy time all read one clock. The kernel host gives its boards a
// real-time clock; tests give them a virtual clock they advance explicitly.
//
// Registers a client reads straight from a mapped window (DI ports, counter
// measurements) cannot wait for a register access to bring them up to date, so
// a clock tells its listeners whenever time has moved on: the virtual clock on
// every advance, the real-time clock from a ticker thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zyn::board {

using Nanoseconds = std::chrono::nanoseconds;

class ClockListener {
 public:
  virtual ~ClockListener() = default;
  // Time is now `now`. Called without any lock of the clock's listeners held
  // except the clock's own list lock; never called re-entrantly for one clock.
  virtual void time_advanced(Nanoseconds now) = 0;
};

class BoardClock {
 public:
  BoardClock() = default;
  BoardClock(const BoardClock&) = delete;
  BoardClock& operator=(const BoardClock&) = delete;
  virtual ~BoardClock() = default;

  // Time since the clock's start; never goes backwards.
  virtual Nanoseconds now() const = 0;

  // A listener stays subscribed until unsubscribe(), which returns only when no
  // call to that listener is in progress, so a listener may unsubscribe in its
  // destructor and be gone safely afterwards.
  void subscribe(ClockListener* listener);
  void unsubscribe(ClockListener* listener);

 protected:
  void notify_listeners(Nanoseconds now);

 private:
  std::mutex listeners_mutex_;
  std::vector<ClockListener*> listeners_;
};

// Time moves only when a test says so.
class VirtualClock final : public BoardClock {
 public:
  Nanoseconds now() const override;
  // Moves time on by `step` (negative steps are refused) and tells the listeners.
  void advance(Nanoseconds step);

 private:
  mutable std::mutex mutex_;
  Nanoseconds now_{0};
};

// Monotonic real time; a ticker thread tells the listeners every `tick`.
class RealTimeClock final : public BoardClock {
 public:
  explicit RealTimeClock(Nanoseconds tick = std::chrono::milliseconds(1));
  ~RealTimeClock() override;
  Nanoseconds now() const override;

 private:
  void run_ticker();

  const std::chrono::steady_clock::time_point start_;
  const Nanoseconds tick_;
  std::mutex stop_mutex_;
  std::condition_variable stop_changed_;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace zyn::board
