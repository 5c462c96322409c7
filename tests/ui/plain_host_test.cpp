// A plain C host (no toolkit) opens the dialog in all three forms.
#include <gtest/gtest.h>

#include "host_library.h"
#include "kernel_host_process.h"

namespace zyn::test {
namespace {

TEST(PlainCHost, OpensAllThreeFormsAndOutlivesItsDestroyedParent) {
  e2e::KernelHostProcess kernel_host({.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}});
  const e2e::ProgramResult result = e2e::run_program(ZYN_PLAIN_HOST, {}, std::chrono::seconds(540));
  EXPECT_EQ(result.exit_status, 0) << result.output;
  for (const char* line : {"modal 0x00000000 window 0 closed 1", "modeless 0x00000000 window given closed 1",
                           "embedded 0x00000000 window given", "modal again 0x00000000 closed 1", "done"})
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
}

}  // namespace
}  // namespace zyn::test
