// zyn against a kernel host that meets trouble: a board that was known under
// another switch setting, interrupts nobody claims, and a kernel host that
// goes away under a waiting command.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "zyn_process.h"

namespace zyn::cli_test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The kernel host's process, from `zyn kernel status --json`.
pid_t kernel_host_pid() {
  const ZynRun status = zyn({"kernel", "status", "--json"});
  const std::string key = "\"pid\":";
  const std::size_t at = status.out.find(key);
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(status.out.substr(at + key.size())));
}

// The board was known with switch 3 in slot 1:4 (device 0); a board with
// switch 0 in the same slot is another board and gets device 1. Every tool
// then names the running board 1.
TEST(ZynDeviceNumbers, EveryToolNamesABoardByTheDriversNumber) {
  StateDirectory state;
  ASSERT_EQ(zyn({"kernel", "start", "--board", "switch=3,bus=1,slot=4"}).exit_status, 0);
  ASSERT_EQ(zyn({"kernel", "stop"}).exit_status, 0);
  const ZynRun started = zyn({"kernel", "start"});
  ASSERT_EQ(started.exit_status, 0) << started.out << started.err;

  const ZynRun status = zyn({"kernel", "status", "--json"});
  EXPECT_TRUE(contains(status.out, R"("address":"1:4.0","switch":0,"device":1,)")) << status.out;
  const ZynRun list = zyn({"list", "--json"});
  EXPECT_TRUE(contains(list.out, R"("device":0,"state":"not available")")) << list.out;
  EXPECT_TRUE(contains(list.out, R"("device":1,"model":"TMQ-6608RX","switch":0)")) << list.out;
  EXPECT_EQ(zyn({"sim", "di", "1", "0", "0x3C"}).exit_status, 0);
  const ZynRun di = zyn({"di", "1", "0", "1"});
  EXPECT_TRUE(contains(di.out, "DI port 0: 0x3C")) << di.out << di.err;
  EXPECT_NE(zyn({"sim", "di", "0", "0", "0x3C"}).exit_status, 0);
  EXPECT_EQ(zyn({"kernel", "stop"}).exit_status, 0);
}

class ZynWithAHost : public ::testing::Test {
 protected:
  void SetUp() override {
    const ZynRun started = zyn({"kernel", "start", "--board", "switch=3,bus=1,slot=4"});
    ASSERT_EQ(started.exit_status, 0) << started.out << started.err;
  }
  void TearDown() override { zyn({"kernel", "stop"}); }

  StateDirectory state_;
};

// An unclaimed interrupt leaves the host serving; a storm disables the
// board's line, which `zyn kernel status` reports until the board restarts,
// and then the board's interrupts reach a watching client again.
TEST_F(ZynWithAHost, AnInterruptStormDisablesTheLineUntilTheBoardRestarts) {
  const ZynRun spurious = zyn({"sim", "fault", "0", "spurious-interrupt"});
  EXPECT_EQ(spurious.exit_status, 0) << spurious.err;
  EXPECT_EQ(zyn({"kernel", "status"}).exit_status, 0);

  ASSERT_EQ(zyn({"sim", "fault", "0", "interrupt-storm", "value=1", "count=0"}).exit_status, 0);
  EXPECT_TRUE(eventually([] { return contains(zyn({"kernel", "status"}).out, "interrupt line disabled"); }));
  EXPECT_TRUE(contains(zyn({"kernel", "status", "--json"}).out, R"("interrupt_line":"disabled")"));
  EXPECT_TRUE(contains(zyn({"list"}).out, "TMQ-6608RX"));  // the host serves on

  ASSERT_EQ(zyn({"sim", "clear-faults", "0"}).exit_status, 0);
  ASSERT_EQ(zyn({"kernel", "board", "restart", "0"}).exit_status, 0);
  const ZynRun status = zyn({"kernel", "status"});
  EXPECT_FALSE(contains(status.out, "interrupt line disabled")) << status.out;

  BackgroundZyn watch({"watch", "0", "di-interrupt:0", "--count", "1", "--timeout", "120"},
                      state_.path() / "watch.out");
  ASSERT_TRUE(eventually([&] { return contains(watch.output(), "Watching"); })) << watch.output();
  ASSERT_EQ(zyn({"sim", "pulse-di", "0", "0", "0", "1"}).exit_status, 0);
  EXPECT_EQ(watch.end(false), 0) << watch.output();
}

// Waiting commands notice that the kernel host went away and end with an
// error that says the board is gone.
TEST_F(ZynWithAHost, WaitingCommandsEndWhenTheKernelHostGoesAway) {
  BackgroundZyn watch({"watch", "0", "status-change:0"}, state_.path() / "watch.out");
  ASSERT_TRUE(eventually([&] { return contains(watch.output(), "Watching"); })) << watch.output();
  const pid_t host = kernel_host_pid();
  ASSERT_GT(host, 0);
  ::kill(host, SIGKILL);
  EXPECT_NE(watch.end(false), 0) << watch.output();
  EXPECT_TRUE(contains(watch.output(), "no such board")) << watch.output();
  EXPECT_TRUE(contains(watch.output(), "0xE0000015")) << watch.output();
}

TEST_F(ZynWithAHost, ACounterCommandEndsWhenTheKernelHostGoesAway) {
  BackgroundZyn pulse({"counter", "0", "pulse", "0", "--hz", "100", "--every", "30"}, state_.path() / "pulse.out");
  ASSERT_TRUE(eventually([&] { return contains(pulse.output(), "runs"); })) << pulse.output();
  const pid_t host = kernel_host_pid();
  ASSERT_GT(host, 0);
  ::kill(host, SIGKILL);
  EXPECT_NE(pulse.end(false), 0) << pulse.output();
  EXPECT_TRUE(contains(pulse.output(), "no such board")) << pulse.output();
}

}  // namespace
}  // namespace zyn::cli_test
