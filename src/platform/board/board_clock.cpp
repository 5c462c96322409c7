/*
 * Delivers clock time to listeners. The shared base keeps the listener list under its own mutex
 * and holds that mutex through every callback, so unsubscribe waits for any call in progress. A
 * listener must therefore not subscribe or unsubscribe from inside time_advanced. A virtual clock
 * notifies on each advance, and a real-time clock notifies from a thread that wakes once per tick.
 */
#include "platform/board/board_clock.h"

#include <algorithm>
#include <stdexcept>

namespace zyn::board {

void BoardClock::subscribe(ClockListener* listener) {
  const std::scoped_lock lock(listeners_mutex_);
  listeners_.push_back(listener);
}

void BoardClock::unsubscribe(ClockListener* listener) {
  const std::scoped_lock lock(listeners_mutex_);
  std::erase(listeners_, listener);
}

void BoardClock::notify_listeners(Nanoseconds now) {
  const std::scoped_lock lock(listeners_mutex_);
  for (ClockListener* listener : listeners_) listener->time_advanced(now);
}

Nanoseconds VirtualClock::now() const {
  const std::scoped_lock lock(mutex_);
  return now_;
}

void VirtualClock::advance(Nanoseconds step) {
  if (step < Nanoseconds::zero()) throw std::invalid_argument("a virtual clock does not go backwards");
  Nanoseconds now;
  {
    const std::scoped_lock lock(mutex_);
    now_ += step;
    now = now_;
  }
  // Listeners are told after mutex_ is released, so they may call now() from time_advanced.
  notify_listeners(now);
}

RealTimeClock::RealTimeClock(Nanoseconds tick)
    : start_(std::chrono::steady_clock::now()), tick_(tick), ticker_([this] { run_ticker(); }) {}

RealTimeClock::~RealTimeClock() {
  {
    const std::scoped_lock lock(stop_mutex_);
    stopping_ = true;
  }
  stop_changed_.notify_all();
  ticker_.join();
}

Nanoseconds RealTimeClock::now() const {
  return std::chrono::duration_cast<Nanoseconds>(std::chrono::steady_clock::now() - start_);
}

void RealTimeClock::run_ticker() {
  std::unique_lock lock(stop_mutex_);
  // wait_for returns true only once stopping_ is set, which ends the loop at once rather than
  // after the rest of a tick. The lock is dropped while listeners run, so the destructor can set
  // stopping_ meanwhile.
  while (!stop_changed_.wait_for(lock, tick_, [this] { return stopping_; })) {
    lock.unlock();
    notify_listeners(now());
    lock.lock();
  }
}

}  // namespace zyn::board
