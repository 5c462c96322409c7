/*
 * Tests the two clocks. A VirtualClock moves only when advance is called, calls each subscribed
 * listener on every advance, zero included, and refuses negative steps. A RealTimeClock calls its
 * listeners on its own, at its tick period. The last test runs a board on the real-time clock and
 * reads the counter's edge count straight from the window's memfd. That proves the ticker, not a
 * register access, keeps the mapped image up to date.
 */
#include <condition_variable>

#include "board_fixture.h"

namespace zyn::board::test {
namespace {

// Updates under the mutex, then notifies after releasing it, so a waiter woken by changed can take
// the lock at once.
class CountingListener final : public ClockListener {
 public:
  void time_advanced(Nanoseconds now) override {
    {
      const std::scoped_lock lock(mutex);
      ++calls;
      last = now;
    }
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  Nanoseconds last{0};
};

TEST(BoardClock, VirtualClockMovesOnlyWhenAdvanced) {
  VirtualClock clock;
  CountingListener listener;
  clock.subscribe(&listener);
  EXPECT_EQ(clock.now(), 0ns);
  clock.advance(5us);
  // A zero step still notifies, which makes two calls with the last one at 5 us.
  clock.advance(0ns);
  EXPECT_EQ(clock.now(), 5us);
  EXPECT_EQ(listener.calls, 2);
  EXPECT_EQ(listener.last, 5us);
  EXPECT_THROW(clock.advance(-1ns), std::invalid_argument);
  clock.unsubscribe(&listener);
  clock.advance(1us);
  EXPECT_EQ(listener.calls, 2);
}

TEST(BoardClock, RealTimeClockTicksItsListeners) {
  CountingListener listener;
  RealTimeClock clock(1ms);
  clock.subscribe(&listener);
  {
    std::unique_lock lock(listener.mutex);
    // The 30 s bound makes a ticker that never fires fail the test instead of hanging it.
    EXPECT_TRUE(listener.changed.wait_for(lock, 30s, [&] { return listener.calls >= 3; }));
  }
  clock.unsubscribe(&listener);
  EXPECT_GT(clock.now(), 0ns);
}

TEST(BoardClock, RealTimeBoardKeepsTheMappedMeasurementCurrent) {
  TempDirectory state;
  RealTimeClock clock(1ms);
  BoardConfig config;
  config.state_directory = state.path();
  Board board(config, clock);
  const std::uint32_t block = io::counter_block(0);
  board.write(1, block + io::kCntMode, 4, io::kModeBase);
  board.write(1, block + io::kCntIoConfig, 4, 0);
  board.write(1, block + io::kCntLoad, 4, 0xFFFFFFFF);
  board.write(1, block + io::kCntCommand, 4, io::kCmdStart);
  // 100 kHz gives 1562.5 periods per 1/64 s window, and counting both edges of each period that
  // makes 3125 edges.
  board.feed_pulse_train(0, 100000.0, 0.5);
  // Watch the image only: the ticker must bring the edge count in. The first
  // 1/64 s window may miss the edges before the train started.
  const kf::WindowMemory window = board.window(1);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::uint32_t edges = 0;
  while ((edges < 3124 || edges > 3126) && std::chrono::steady_clock::now() < deadline) {
    std::uint32_t word = 0;
    // pread reads the shared image directly, bypassing Board::read and any update a register read
    // could trigger.
    ASSERT_EQ(pread(window.memfd, &word, 4, block + io::kCntEdgeCount), 4);
    edges = word;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_NEAR(edges, 3125, 1);
}

}  // namespace
}  // namespace zyn::board::test
