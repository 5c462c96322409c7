// `zyn settings`: a user opens the dialog from the command line, modal or
// modeless, and closes it as with a window manager's close button.
#include <future>

#include "kernel_host_process.h"
#include "support/dialog_fixture.h"
#include "support/foreign_window.h"

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

class ZynSettings : public ::testing::Test {
 protected:
  e2e::KernelHostProcess kernel_host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};

  // Runs zyn with these arguments, closes the dialog it opens, and returns how zyn ended.
  e2e::ProgramResult run_and_close(const std::vector<std::string>& arguments, const std::string& caption) {
    auto zyn = std::async(std::launch::async, [&] { return e2e::run_program(ZYN_PROGRAM, arguments); });
    std::vector<std::uintptr_t> shown;
    const bool appeared = e2e::eventually([&] {
      shown = top_level_windows_titled(caption);
      return !shown.empty() || zyn.wait_for(0s) == std::future_status::ready;
    });
    EXPECT_TRUE(appeared && !shown.empty()) << "no dialog titled " << caption;
    // Asked again while it is there: a request that reaches a window still being set up may go unheard.
    e2e::eventually(
        [&] {
          for (std::uintptr_t window : top_level_windows_titled(caption)) request_close(window);
          return zyn.wait_for(1s) == std::future_status::ready;
        },
        std::chrono::seconds(120));
    EXPECT_EQ(zyn.wait_for(60s), std::future_status::ready);
    return zyn.get();
  }
};

TEST_F(ZynSettings, OpensTheDialogModalOrModelessAndEndsWhenItCloses) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"settings", "0"}, std::vector<std::string>{"settings", "0", "--modeless"},
        std::vector<std::string>{"settings", "0", "--stored"}, std::vector<std::string>{"settings", "2:5"}}) {
    const e2e::ProgramResult result = run_and_close(arguments, kDialogCaption);
    EXPECT_EQ(result.exit_status, 0) << arguments.back() << ": " << result.output;
  }
}

TEST_F(ZynSettings, ABoardThatIsNotThereIsNamedInTheError) {
  struct Case {
    std::string board;
    std::string named;
  };
  for (const Case& missing : {Case{"7", "device number 7"}, Case{"9:9", "bus 9 slot 9"}}) {
    const e2e::ProgramResult result = e2e::run_program(ZYN_PROGRAM, {"settings", missing.board});
    EXPECT_NE(result.exit_status, 0) << missing.board;
    EXPECT_NE(result.output.find(missing.named), std::string::npos) << result.output;
  }
}

// A stopped board keeps its device number: zyn says it is stopped and how to start it, and opens no dialog.
TEST_F(ZynSettings, AStoppedBoardIsNamedStoppedWithTheCommandThatStartsIt) {
  kernel_host.admin()->stop_board("2:5");
  const e2e::ProgramResult result = e2e::run_program(ZYN_PROGRAM, {"settings", "0"});
  EXPECT_EQ(result.exit_status, 1) << result.output;
  EXPECT_NE(result.output.find("board 0: the board is stopped (`zyn kernel board restart 0` starts it again)"),
            std::string::npos)
      << result.output;
  EXPECT_TRUE(top_level_windows_titled(kDialogCaption).empty());
}

TEST_F(ZynSettings, ABoardControlledElsewhereOpensReadOnly) {
  HostLibrary host = load_host_library();
  ZynHandle controller = nullptr;
  ASSERT_EQ(host.slot<ZynResult(int32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_OPEN)(0, ZYN_OPEN_CONTROL, &controller),
            ZYN_RESULT_OK);
  const e2e::ProgramResult result = run_and_close({"settings", "0"}, std::string(kDialogCaption) + " [ReadOnly]");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("read-only"), std::string::npos) << result.output;
  host.slot<ZynResult(ZynHandle)>(ZYN_SLOT_DEVICE_CLOSE)(controller);
}

TEST_F(ZynSettings, WithoutADisplayItSaysWhatIsMissing) {
  const std::string display = std::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  const e2e::ProgramResult result = e2e::run_program(ZYN_PROGRAM, {"settings", "0"});
  ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.output.find("X display"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("0xE0000008"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace zyn::test
