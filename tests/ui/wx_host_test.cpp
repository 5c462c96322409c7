// The settings dialog in a host that runs its own wx application: every call is
// served on the host's thread, and the host's own windows are parents as they are.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <chrono>

#include "host_library.h"
#include "kernel_host_process.h"
#include "support/foreign_window.h"
#include "support/ui_driver.h"

namespace zyn::test {
namespace {

using ShowFn = ZynResult(ZynHandle, ZynWindow, const ZynRect*, int32_t, uint32_t, ZynWindow*);

// Lets the host's event loop run until `condition` holds; false after the timeout.
bool pump_until(const std::function<bool()>& condition, std::chrono::seconds timeout = std::chrono::seconds(30)) {
  // `Yield` handles pending events and `ProcessIdle` runs idle handling, where wx completes
  // deferred `Destroy` calls; the 10 ms sleep keeps the loop from spinning.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    wxMilliSleep(10);
  }
  return true;
}

// Presses a button of a window as a click does.
void press(wxWindow* window, int id) {
  // `control` looks only among direct children. A missing id or a non-button fails the assertion,
  // which returns from `press`.
  auto* button = dynamic_cast<wxButton*>(control(window, id));
  ASSERT_NE(button, nullptr);
  // The button event is sent straight to the button's handler, exactly the event a click produces.
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

class WxHost : public ::testing::Test {
 protected:
  // Runs after the members are built in declaration order, so the kernel host is up before the
  // library opens device 0.
  void SetUp() override {
    auto* open = host.slot<ZynResult(int32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_OPEN);
    ASSERT_EQ(open(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK);
    frame = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1000, 800));
    panel = new wxPanel(frame);
    frame->Show();
    ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  }
  void TearDown() override {
    frame->Destroy();
    // The dialog and the form are children of the frame. They go with it, once pumping lets the
    // deferred deletion run.
    EXPECT_TRUE(pump_until([] { return find_template_window(105) == nullptr && find_template_window(106) == nullptr; }));
    host.slot<ZynResult(ZynHandle)>(ZYN_SLOT_DEVICE_CLOSE)(device);
  }
  ZynResult show(ZynWindow parent, const ZynRect* rect, uint32_t modal, ZynWindow* window) {
    return host.slot<ShowFn>(ZYN_SLOT_DEVICE_SHOW_CONFIG_DLG_BOX)(device, parent, rect, 0, modal, window);
  }

  e2e::KernelHostProcess kernel_host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};
  HostLibrary host = load_host_library();
  ZynHandle device = nullptr;
  wxFrame* frame = nullptr;
  wxPanel* panel = nullptr;
};

TEST_F(WxHost, ModelessDialogIsOwnedByTheHostsFrame) {
  ZynWindow window = 0;
  ASSERT_EQ(show(x11_id(frame), nullptr, 0, &window), ZYN_RESULT_OK);
  wxWindow* dialog = find_template_window(105);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetParent(), frame);
  EXPECT_EQ(x11_id(dialog), window);
  press(dialog, 2);
  EXPECT_TRUE(pump_until([] { return find_template_window(105) == nullptr; }));
}

TEST_F(WxHost, EmbeddedFormSitsInTheHostsPanel) {
  // The rectangle is read as left, top, right, bottom: 905 - 5 gives width 900 and 705 - 5 gives
  // height 700.
  const ZynRect rect{5, 5, 905, 705};
  ZynWindow window = 0;
  ASSERT_EQ(show(x11_id(panel), &rect, 0, &window), ZYN_RESULT_OK);
  wxWindow* form = find_template_window(106);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetParent(), panel);
  EXPECT_EQ(form->GetRect(), wxRect(5, 5, 900, 700));
  EXPECT_NE(window, 0u);
  press(form, 1);  // Save: applies, stays
  EXPECT_EQ(find_template_window(106), form);
}

TEST_F(WxHost, ModalDialogRunsOnTheHostsThreadUntilItEnds) {
  bool pressed = false;
  // Queued now, it can only run inside `show`'s modal loop on this thread. `pressed` being true
  // afterwards shows the dialog was served there.
  wxTheApp->CallAfter([&] {
    pump_until([] { return find_template_window(105) != nullptr; });
    press(find_template_window(105), 2);
    pressed = true;
  });
  // Starts at a non-zero value so the test sees the modal call write 0.
  ZynWindow window = 9;
  EXPECT_EQ(show(x11_id(frame), nullptr, 1, &window), ZYN_RESULT_OK);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(window, 0u);
}

class HostApplication final : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace
}  // namespace zyn::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The instance must be set before `wxEntryStart`, which initialises wx without running a main
  // loop; the tests then run on this same thread.
  wxApp::SetInstance(new zyn::test::HostApplication);
  if (!wxEntryStart(argc, argv)) return 1;
  wxTheApp->CallOnInit();
  const int status = RUN_ALL_TESTS();
  wxEntryCleanup();
  return status;
}
