#include "platform/kernel/host/spin_policy.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zyn::host_protocol {
namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

TEST(RunnableThreads, AreTheFirstNumberOfTheFourthField) {
  struct Case {
    std::string_view text;
    std::optional<unsigned> runnable;
  };
  const Case cases[] = {
      {"0.52 0.58 0.59 3/512 12345\n", 3u},
      {"12.00 8.10 4.33 17/1024 99", 17u},
      {"0.00 0.00 0.00 0/1 1", 0u},
      {"", std::nullopt},
      {"0.52 0.58 0.59", std::nullopt},
      {"0.52 0.58 0.59 ", std::nullopt},
      {"0.52 0.58 0.59 3", std::nullopt},      // no total: the text was cut short
      {"0.52 0.58 0.59 x/512 1", std::nullopt},
      {"0.52 0.58 0.59 -3/512 1", std::nullopt},
      {"0.52 0.58 0.59 99999999999/512 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(runnable_threads(c.text), c.runnable);
  }
}

TEST(RunQueueWait, IsTheSecondFieldOfSchedstat) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> waited;
  };
  const Case cases[] = {
      {"8123456 40000 17\n", 40000u},
      {"0 0 0", 0u},
      {"123 18446744073709551615 2", 18446744073709551615u},
      {"", std::nullopt},
      {"8123456", std::nullopt},
      {"8123456 40000", std::nullopt},  // no third field: the text was cut short
      {" 40000 17", std::nullopt},
      {"1 x 2", std::nullopt},
      {"1 -5 2", std::nullopt},
      {"1 18446744073709551616 2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run_queue_wait(c.text), c.waited);
  }
}

// A thread woken on an idle core runs within microseconds; a tenth of a
// millisecond queued means the cores are taken.
TEST(WaitedForACore, OnlyWhenItQueuedLongerThanAWakeUpTakes) {
  EXPECT_FALSE(waited_for_a_core(5'000'000, 5'000'000));
  EXPECT_FALSE(waited_for_a_core(5'000'000, 5'020'000));
  EXPECT_TRUE(waited_for_a_core(5'000'000, 5'400'000));
  EXPECT_FALSE(waited_for_a_core(5'000'000, 1'000));  // counters of another thread: no growth to judge
}

// No more threads spin at a time than there are permits; a permit given back
// can be taken again, and a scope's permit is given back when it ends.
TEST(SpinPermits, LeaveToSpinToAsManyThreadsAsThereArePermits) {
  SpinPermits none(0);
  EXPECT_FALSE(none.take());
  SpinPermits two(2);
  EXPECT_TRUE(two.take());
  EXPECT_TRUE(two.take());
  EXPECT_FALSE(two.take());
  two.give_back();
  EXPECT_TRUE(two.take());
  EXPECT_FALSE(two.take());

  std::vector<bool> granted;
  {
    const SpinPermit unwanted(false);
    EXPECT_FALSE(unwanted);
    std::vector<std::unique_ptr<SpinPermit>> held;
    // One fewer than the cores of the process (at least 0): at most 1023 here.
    for (int i = 0; i < 1024; ++i) held.push_back(std::make_unique<SpinPermit>(true));
    for (const auto& permit : held) granted.push_back(static_cast<bool>(*permit));
    EXPECT_FALSE(granted.back());
  }
  const SpinPermit again(true);
  EXPECT_EQ(static_cast<bool>(again), granted.front());
}

// The budget follows the waits seen: none before the first, twice the typical
// wait while it is short, none once waits typically take longer than
// spinning is worth, and none at all while no other core is idle.
TEST(AdaptiveSpin, SpinsTwiceTheTypicalShortWaitAndOnlyOnAnIdleCore) {
  struct Case {
    const char* name;
    std::vector<nanoseconds> waits;
    bool core_idle;
    nanoseconds least, most;
  };
  std::vector<nanoseconds> shortened{500us};
  shortened.insert(shortened.end(), 30, 1us);
  const Case cases[] = {
      {"nothing seen yet", {}, true, 0ns, 0ns},
      {"short waits", {3us, 3us, 3us}, true, 6us, 6us},
      {"capped", {15us}, true, AdaptiveSpin::kLongestSpin, AdaptiveSpin::kLongestSpin},
      {"long waits", {500us, 500us}, true, 0ns, 0ns},
      {"short waits, no idle core", {3us}, false, 0ns, 0ns},
      {"long, then short again", shortened, true, 2us, 3us},
      {"short, then long", {1us, 1us, 1ms, 1ms}, true, 0ns, 0ns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdaptiveSpin spin;
    for (nanoseconds wait : c.waits) spin.observe(wait);
    EXPECT_GE(spin.budget(c.core_idle), c.least);
    EXPECT_LE(spin.budget(c.core_idle), c.most);
  }
}

// Nothing spins with a single core to run on. The child restricted to one core
// looks for the first time (the answer of a process is kept once looked at).
TEST(AnotherCoreIdle, NeverWithASingleCore) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = ::sched_getcpu();
    CPU_SET(static_cast<std::size_t>(cpu < 0 ? 0 : cpu), &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(2);
    ::_exit(another_core_idle() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SpinUntil, StopsWhenDoneOrWhenTheBudgetIsSpent) {
  int looks = 0;
  EXPECT_TRUE(spin_until([&] { return ++looks == 5; }, 10s));
  EXPECT_EQ(looks, 5);
  looks = 0;
  EXPECT_FALSE(spin_until([&] { return ++looks < 0; }, 0ns));
  EXPECT_EQ(looks, 1);  // no budget: one look
  EXPECT_FALSE(spin_until([] { return false; }, 50us));
}

}  // namespace
}  // namespace zyn::host_protocol
