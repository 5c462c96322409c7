// ZynDeviceShowConfigDlgBox as a host without a wx application of its own
// calls it: argument checks, the three forms, the read-only form, modal calls
// from host threads, and a foreign parent window that its owner destroys.
#include <future>

#include "support/dialog_fixture.h"
#include "support/foreign_window.h"

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

// Shown, not-yet-deleted top-level windows named "template-105", the name find_template_window
// gives kDialogTemplate, in wxTopLevelWindows order; the modal test takes the last of them as the
// newer dialog.
std::vector<wxWindow*> dialog_boxes() {
  std::vector<wxWindow*> boxes;
  for (wxWindow* top : wxTopLevelWindows) {
    if (top->GetName() == "template-105" && top->IsShown() && !top->IsBeingDeleted()) boxes.push_back(top);
  }
  return boxes;
}

// The host table's show slot must hold the very address the library exports under that name.
TEST_F(SettingsDialogTest, HostTableSlotHoldsTheExport) {
  EXPECT_EQ(host.table.at(ZYN_SLOT_DEVICE_SHOW_CONFIG_DLG_BOX),
            reinterpret_cast<void*>(host.exported<ShowConfigDlgBoxFn>("ZynDeviceShowConfigDlgBox")));
}

// The function handles are open and valid but of the wrong kind, so they must be refused like a
// null one; each case runs modeless (0) and modal (1), eight calls in all.
TEST_F(SettingsDialogTest, BadHandleAndMissingOutWindowAreAnsweredBeforeAnyWindow) {
  ZynHandle dio = nullptr;
  ZynHandle counter = nullptr;
  auto* get_func = host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_GET_FUNC_HANDLE);
  ASSERT_EQ(get_func(device, ZYN_KIND_DIO, 0, &dio), ZYN_RESULT_OK);
  ASSERT_EQ(get_func(device, ZYN_KIND_COUNTER, 0, &counter), ZYN_RESULT_OK);
  struct Case {
    const char* name;
    ZynHandle handle;
    bool out_window;
    ZynResult expected;
  };
  const Case cases[] = {
      {"null handle", nullptr, true, ZYN_RESULT_BAD_HANDLE},
      {"digital-I/O handle", dio, true, ZYN_RESULT_BAD_HANDLE},
      {"counter handle", counter, true, ZYN_RESULT_BAD_HANDLE},
      {"null out window", device, false, ZYN_RESULT_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    for (uint32_t modal : {0u, 1u}) {
      ZynWindow window = 77;
      EXPECT_EQ(show(c.handle, 0, nullptr, 0, modal, c.out_window ? &window : nullptr), c.expected)
          << c.name << " modal " << modal;
    }
  }
  // None of the eight calls may have left a dialog behind.
  EXPECT_TRUE(on_ui([] { return dialog_window() == nullptr; }));
}

TEST_F(SettingsDialogTest, ModelessFormHandsOutItsWindowAndCancelCloses) {
  const ZynWindow window = open_modeless();
  EXPECT_NE(window, 0u);
  // The window handed out must be the X11 id of the dialog itself, read on the UI thread.
  EXPECT_EQ(on_ui([] { return x11_id(dialog_window()); }), window);
  EXPECT_EQ(on_ui([] { return label_of(dialog_window()); }), kDialogCaption);
  // Control 2, which the accessible-action test traces as Cancel.
  click_dialog(2);
  EXPECT_TRUE(dialog_gone());
}

TEST_F(SettingsDialogTest, ReadOnlyOpenGivesTheReadOnlyForm) {
  // A second handle, opened read-only, gets the dialog with " [ReadOnly]" after its caption and
  // with control 1 disabled.
  const ZynHandle reader = open_device(ZYN_OPEN_READ_ONLY);
  ZynWindow window = 0;
  ASSERT_EQ(show(reader, 0, nullptr, 0, 0, &window), ZYN_RESULT_OK);
  ASSERT_TRUE(ui_eventually([] { return dialog_window() != nullptr; }));
  EXPECT_EQ(on_ui([] { return label_of(dialog_window()); }),
            std::string(kDialogCaption) + " [ReadOnly]");
  EXPECT_FALSE(on_ui([] { return is_enabled(dialog_control(1)); }));
}

TEST_F(SettingsDialogTest, ModalCallsFromTwoHostThreadsReturnWhenTheirDialogsEnd) {
  auto modal_call = [this] {
    // Preset to 5 so the expected 0 shows that the modal form writes the window; each call blocks
    // in show until its dialog ends.
    ZynWindow window = 5;
    const ZynResult result = show(device, 0, nullptr, 0, 1, &window);
    return std::make_pair(result, window);
  };
  auto first = std::async(std::launch::async, modal_call);
  // The first dialog must be up before the second call starts, so dialog_boxes lists them oldest
  // first.
  ASSERT_TRUE(ui_eventually([] { return dialog_boxes().size() == 1; }));
  auto second = std::async(std::launch::async, modal_call);
  ASSERT_TRUE(ui_eventually([] { return dialog_boxes().size() == 2 && dialog_boxes()[1]->IsShownOnScreen(); }));
  // While the second dialog runs, the first call must still be blocked.
  EXPECT_EQ(first.wait_for(200ms), std::future_status::timeout);

  // The newer dialog ends first; then the older one.
  click([] { return control(dialog_boxes().back(), 2); });
  ASSERT_EQ(second.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(second.get(), std::make_pair(ZYN_RESULT_OK, ZynWindow{0}));
  // Ending the newer dialog leaves the older one on screen and its call still waiting.
  ASSERT_TRUE(ui_eventually([] { return dialog_boxes().size() == 1; }));
  click([] { return control(dialog_boxes().back(), 2); });
  ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(first.get(), std::make_pair(ZYN_RESULT_OK, ZynWindow{0}));
}

TEST_F(SettingsDialogTest, EmbeddedInAForeignWindowThatItsOwnerDestroys) {
  ForeignWindow parent(1000, 800);
  // The rect is left, top, right, bottom: {20, 10, 920, 710} must place the form at 20,10 with
  // width 920-20 = 900 and height 710-10 = 700, the wxRect checked below.
  const ZynRect rect{20, 10, 920, 710};
  ZynWindow window = 0;
  ASSERT_EQ(show(device, parent.id(), &rect, 0, 0, &window), ZYN_RESULT_OK);
  EXPECT_NE(window, 0u);
  ASSERT_TRUE(ui_eventually([] {
    wxWindow* form = find_template_window(kEmbeddedTemplate);
    return form != nullptr && form->IsShownOnScreen();
  }));
  EXPECT_EQ(on_ui([] {
              wxWindow* form = find_template_window(kEmbeddedTemplate);
              return form == nullptr ? wxRect() : form->GetRect();
            }),
            wxRect(20, 10, 900, 700));
  // The embedded form's control 1 reads "Save".
  EXPECT_EQ(on_ui([] { return label_of(dialog_control(1)); }), "Save");

  // The parent goes through the plain X11 connection, outside the library, and the embedded form
  // must go with it.
  parent.destroy();
  ASSERT_TRUE(ui_eventually([] { return find_template_window(kEmbeddedTemplate) == nullptr; }));

  // The process lives on and serves the next dialog.
  open_modeless();
  click_dialog(2);
  EXPECT_TRUE(dialog_gone());
}

}  // namespace
}  // namespace zyn::test

namespace zyn::test {
namespace {

// A screen reader or a switch device presses OK or Cancel through the button's
// accessible action: no input event reaches the program, and nothing here
// wakes its UI thread (the window is watched from the test's own X connection).
TEST_F(SettingsDialogTest, AModelessDialogClosedThroughTheAccessibleActionLeavesTheScreenAtOnce) {
  // Each command opens its own modeless dialog; SCOPED_TRACE names the button a failure belongs
  // to.
  for (const int command : {1, 2}) {
    SCOPED_TRACE(command == 1 ? "OK" : "Cancel");
    open_modeless();
    // The window is found on the X server by its title, so this wait needs nothing from the
    // library's UI thread.
    ASSERT_TRUE(e2e::eventually([] { return viewable_windows_titled(kDialogCaption).size() == 1; }));
    on_ui([command] { do_accessible_action(dialog_control(command)); });
    EXPECT_TRUE(e2e::eventually([] { return viewable_windows_titled(kDialogCaption).empty(); },
                                std::chrono::seconds(30)));
    // After the X window is gone, dialog_gone also checks that the wx side has let the dialog go.
    EXPECT_TRUE(dialog_gone());
  }
}

}  // namespace
}  // namespace zyn::test
