// The system worker queue: the kernel host waits for it to be idle before the
// driver whose work items it runs is unloaded.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "platform/kernel/work_queue.h"

namespace zyn::kf {
namespace {

using namespace std::chrono_literals;

// Two workers: the first item blocks on the promise while the second runs on the other worker.
// Idle therefore also requires each item's closure to be destroyed, which watch.expired checks
// through the captured shared_ptr.
TEST(ThreadedWorkQueue, IsIdleOnlyOnceEveryItemHasRunAndLetGoOfWhatItHeld) {
  ThreadedWorkQueue queue(2);
  EXPECT_TRUE(queue.wait_until_idle(0ms));

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  queue.queue([released, &started, held = std::move(held)] {
    started = true;
    released.wait();
  });
  std::atomic<int> ran{0};
  queue.queue([&ran] { ++ran; });

  EXPECT_FALSE(queue.wait_until_idle(50ms));
  release.set_value();
  ASSERT_TRUE(queue.wait_until_idle(std::chrono::minutes(1)));
  EXPECT_TRUE(started);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(watch.expired()) << "the item's captures outlived the idle queue";
}

TEST(ThreadedWorkQueue, WorkQueuedByAnItemIsWaitedFor) {
  // With one worker, the inner item is queued while the outer still runs, so wait_until_idle must
  // also wait for it; ran ends at 2.
  ThreadedWorkQueue queue(1);
  std::atomic<int> ran{0};
  queue.queue([&] {
    std::this_thread::sleep_for(20ms);
    queue.queue([&] {
      std::this_thread::sleep_for(20ms);
      ++ran;
    });
    ++ran;
  });
  ASSERT_TRUE(queue.wait_until_idle(std::chrono::minutes(1)));
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace zyn::kf
