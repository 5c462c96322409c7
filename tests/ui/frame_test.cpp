// The settings dialog's frame with recording pages: the tree, page switching,
// the update targets, the apply procedure, closing, the read-only form, the
// embedded form and the dialog's own end. Real windows, driven by control id.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/dataview.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "common/model_table.h"
#include "recording_page.h"
#include "support/ui_driver.h"
#include "wnt_dll/settings/settings_dialog.h"
#include "wnt_dll/settings/templates/frame_templates.h"

namespace zyn::test {
namespace {

using settings::DialogForm;
using settings::SettingsDialog;
using namespace std::chrono_literals;

// Template ids of the modal/modeless dialog window and of the embedded form, found with
// find_template_window.
constexpr int kDialogTemplate = 105;
constexpr int kEmbeddedTemplate = 106;
// Expected text, with its \r\n breaks, of the single box shown when any page fails to apply.
constexpr const char* kApplyFailed =
    "Update device failed!\r\nIt maybe is because the device is busy.\r\nPlease try later!";

// The whole block is zeroed and then only the model table is copied in at kModelTableOffset, so
// tests change only the fields they need to.
std::unique_ptr<DEVICE_SHARED_DATA> model_block() {
  auto block = std::make_unique<DEVICE_SHARED_DATA>();
  std::memset(block.get(), 0, sizeof(DEVICE_SHARED_DATA));
  std::memcpy(reinterpret_cast<char*>(block.get()) + kModelTableOffset, kModelTable.data(), sizeof kModelTable);
  return block;
}

// The board's answer to every request of the frame (the pages here record, they send nothing).
ZynResult board_answer = ZYN_RESULT_OK;

// Every request of the frame gets board_answer back, with zero returned bytes. The output buffer
// is never written.
ZynResult answer_request(ZynHandle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned) {
  *returned = 0;
  return board_answer;
}

class SettingsFrame : public ::testing::Test {
 protected:
  // The page log and board_answer are shared by every test, so both are reset before each one.
  void SetUp() override {
    page_log().clear();
    board_answer = ZYN_RESULT_OK;
  }

  // Destroys every top-level window that holds the dialog or the embedded form, which includes an
  // embedded form's host frame, then waits until they are gone.
  void TearDown() override {
    on_ui([] {
      for (wxWindow* top : wxTopLevelWindows) {
        if (find_template_window(kDialogTemplate, top) != nullptr || find_template_window(kEmbeddedTemplate, top))
          top->Destroy();
      }
    });
    // Top-level windows go at the next idle time: the next test starts after they went.
    EXPECT_TRUE(ui_eventually([] {
      return find_template_window(kDialogTemplate) == nullptr && find_template_window(kEmbeddedTemplate) == nullptr;
    }));
  }

  // With control false, the dialog opens in the read-only form: the caption gains "[ReadOnly]",
  // and the targets and OK are disabled.
  settings::SettingsDevice device(bool control = true) const {
    return {nullptr, block.get(), control, &answer_request};
  }

  // Opens the modeless form on the recording pages and waits until it shows.
  void open_modeless(bool control = true, std::int32_t value_source = 0) {
    // The dialog is made and shown on the UI thread. The wait after it covers the window actually
    // reaching the screen.
    on_ui([&] {
      auto* dialog = new SettingsDialog(device(control), value_source, DialogForm::Modeless, recording_pages());
      ASSERT_NE(SettingsDialog::show_modeless(dialog, {}), nullptr);
    });
    ASSERT_TRUE(ui_eventually([] { return dialog_window() != nullptr && dialog_window()->IsShownOnScreen(); }));
  }

  static wxWindow* dialog_window() { return find_template_window(kDialogTemplate); }
  static wxWindow* dialog_control(int id) { return control(dialog_window(), id); }
  static wxDataViewCtrl* tree() { return dynamic_cast<wxDataViewCtrl*>(dialog_control(settings::kIdTree)); }
  static bool checked(int id) { return is_checked(dialog_control(id)); }
  static bool enabled(int id) { return is_enabled(dialog_control(id)); }

  void select(const std::string& item) {
    ASSERT_TRUE(on_ui([&] { return select_tree_item(tree(), item); })) << item;
  }
  void click_control(int id) {
    click([id] { return dialog_control(id); });
  }
  // Clicks a check box and waits until it shows `state`.
  void click_check_box(int id, bool state) {
    click_control(id);
    ASSERT_TRUE(ui_eventually([&] { return checked(id) == state; })) << id;
  }
  bool dialog_gone() { return ui_eventually([] { return dialog_window() == nullptr; }); }

  // A fresh block per test: changes such as zeroed channel counts never carry over.
  std::unique_ptr<DEVICE_SHARED_DATA> block = model_block();
};

TEST_F(SettingsFrame, ShowsTheBoardsCategoriesWithDeviceSelected) {
  open_modeless();
  // Children are indented by two spaces, and both parents start expanded.
  EXPECT_EQ(on_ui([] { return tree_lines(tree()); }),
            (std::vector<std::string>{"Device", "Digital Input/Output", "  DI Interrupt", "  DI Pattern Match Interrupt",
                                      "  DI Status Change Interrupt", "  DO Port Initial Status", "  DI Inverse Ports",
                                      "Counter", "  Event Counter", "  Frequency Measurement", "Update Firmware"}));
  EXPECT_EQ(on_ui([] { return selected_tree_text(tree()); }), "Device");
  EXPECT_TRUE(on_ui([] {
    return tree_item_expanded(tree(), "Digital Input/Output") && tree_item_expanded(tree(), "Counter");
  }));
}

// With every optional count at zero, "Counter" goes but "Digital Input/Output" stays with no
// children.
TEST_F(SettingsFrame, BoardWithoutOptionalBlocksShowsThreeItems) {
  block->DiintChannelCount = 0;
  block->DiPmPortCount = 0;
  block->DiCosPortCount = 0;
  block->DoPortCount = 0;
  block->CntrChannelCount = 0;
  open_modeless();
  EXPECT_EQ(on_ui([] { return tree_lines(tree()); }),
            (std::vector<std::string>{"Device", "Digital Input/Output", "Update Firmware"}));
}

TEST_F(SettingsFrame, CaptionChecksAndButtonsOfBothAccessForms) {
  struct Case {
    bool control;
    std::string caption;
  };
  for (const Case& c : {Case{true, "Kestrano TMQ-6608RX Setting"}, Case{false, "Kestrano TMQ-6608RX Setting [ReadOnly]"}}) {
    SCOPED_TRACE(c.caption);
    open_modeless(c.control);
    EXPECT_EQ(on_ui([] { return label_of(dialog_window()); }), c.caption);
    for (int id : {settings::kIdUpdateDevice, settings::kIdUpdateSystemDatabase}) {
      EXPECT_TRUE(on_ui([id] { return checked(id); })) << id;
      EXPECT_EQ(on_ui([id] { return enabled(id); }), c.control) << id;
    }
    EXPECT_EQ(on_ui([] { return enabled(settings::kIdOk); }), c.control);
    EXPECT_TRUE(on_ui([] { return enabled(settings::kIdCancel); }));
    // TearDown is called by hand to close this iteration's dialog. Its run after the test then
    // finds nothing to close.
    TearDown();
  }
}

// A board that was stopped (or removed, or whose kernel host ended) answers no
// request: the dialog makes no page that would show values it does not have,
// says why where the pages go, and leaves only Cancel.
TEST_F(SettingsFrame, ABoardThatDoesNotAnswerGetsItsStateInsteadOfPages) {
  // Only DEVICE_NOT_FOUND stands for a gone board. DeviceNumber 4 is what the state text and the
  // restart command name.
  board_answer = ZYN_RESULT_DEVICE_NOT_FOUND;
  block->DeviceNumber = 4;
  open_modeless();
  EXPECT_EQ(on_ui([] { return label_of(dialog_window()); }), "Kestrano TMQ-6608RX Setting [Unavailable]");
  // No page was made at all, so no make, Init or Create lines appear.
  EXPECT_EQ(page_log().lines(), std::vector<std::string>{});
  const std::string state = on_ui([] { return label_of(dialog_control(settings::kIdBoardState)); });
  EXPECT_NE(state.find("Board 4 does not answer"), std::string::npos) << state;
  EXPECT_NE(state.find("zyn kernel board restart 4"), std::string::npos) << state;
  EXPECT_TRUE(on_ui([] { return dialog_control(settings::kIdBoardState)->IsShownOnScreen(); }));
  for (int id : {settings::kIdOk, settings::kIdUpdateDevice, settings::kIdUpdateSystemDatabase, settings::kIdTree})
    EXPECT_FALSE(on_ui([id] { return enabled(id); })) << id;
  for (int id : {settings::kIdUpdateDevice, settings::kIdUpdateSystemDatabase})
    EXPECT_FALSE(on_ui([id] { return checked(id); })) << id;
  click_control(settings::kIdCancel);
  EXPECT_TRUE(dialog_gone());
  // Closing writes no destroy lines either, since no page existed.
  EXPECT_EQ(page_log().lines(), std::vector<std::string>{});
}

// Any other failure of the request is the request's own: the pages come as always.
TEST_F(SettingsFrame, OnlyABoardThatIsGoneLosesItsPages) {
  // BOARD_COMMAND_FAILED is handled like OK: the pages and the normal caption come.
  for (ZynResult answer : {ZYN_RESULT_OK, ZYN_RESULT_BOARD_COMMAND_FAILED}) {
    SCOPED_TRACE(answer);
    board_answer = answer;
    open_modeless();
    EXPECT_EQ(on_ui([] { return label_of(dialog_window()); }), "Kestrano TMQ-6608RX Setting");
    EXPECT_FALSE(on_ui([] { return dialog_control(settings::kIdBoardState)->IsShown(); }));
    EXPECT_EQ(on_ui([] { return selected_tree_text(tree()); }), "Device");
    EXPECT_TRUE(on_ui([] { return enabled(settings::kIdOk); }));
    TearDown();
  }
}

TEST_F(SettingsFrame, FirstPageIsMadeAtOnceAndGetsTheTargetsInForce) {
  open_modeless(true, 2);
  // The page is told mode 0 while hidden and 3 once shown. The modes are a sum: 1 for the device
  // target and 2 for the database, so both checked is 3.
  EXPECT_EQ(page_log().lines(), (std::vector<std::string>{"make 0", "Init 0 vs 2", "Create 0", "SetUpdateMode 0 0",
                                                          "Show 0 1", "SetUpdateMode 0 3"}));
}

TEST_F(SettingsFrame, PagesAreMadeOnFirstVisitAndKeptWhileHidden) {
  open_modeless();
  page_log().clear();
  select("DO Port Initial Status");
  // The old page is hidden before the new one is made. The new page hears the mode in force (3)
  // before it is shown.
  EXPECT_EQ(page_log().lines(),
            (std::vector<std::string>{"Show 0 0", "make 4", "Init 4 vs 0", "Create 4", "SetUpdateMode 4 3", "Show 4 1"}));

  page_log().clear();
  // "DI Inverse Ports" maps to page 4, the same page as the DO status.
  select("DI Inverse Ports");  // the same page: nothing happens
  EXPECT_TRUE(page_log().lines().empty());

  select("Device");
  select("DO Port Initial Status");
  // On revisits, pages are only shown and hidden; nothing is made again.
  EXPECT_EQ(page_log().lines(), (std::vector<std::string>{"Show 4 0", "Show 0 1", "Show 0 0", "Show 4 1"}));

  page_log().clear();
  select("Digital Input/Output");
  select("DI Interrupt");  // "Digital Input/Output" and "DI Interrupt" show one page
  // Both items map to page 1, so it is made once.
  EXPECT_EQ(page_log().lines_starting("make"), (std::vector<std::string>{"make 1"}));
}

TEST_F(SettingsFrame, UncheckingBothTargetsDisablesOkAndPagesHearEveryChange) {
  open_modeless();
  select("Update Firmware");
  page_log().clear();

  // Page 0 and page 7 (Update Firmware) exist, and each change reaches both in page order.
  // Unchecking the device gives 2, unchecking the database then gives 0, and checking the device
  // gives 1.
  click_check_box(settings::kIdUpdateDevice, false);
  // OK stays enabled while one target remains.
  EXPECT_TRUE(on_ui([] { return enabled(settings::kIdOk); }));
  click_check_box(settings::kIdUpdateSystemDatabase, false);
  ASSERT_TRUE(ui_eventually([] { return !enabled(settings::kIdOk); }));
  click_check_box(settings::kIdUpdateDevice, true);
  ASSERT_TRUE(ui_eventually([] { return enabled(settings::kIdOk); }));

  EXPECT_EQ(page_log().lines_starting("SetUpdateMode"),
            (std::vector<std::string>{"SetUpdateMode 0 2", "SetUpdateMode 7 2", "SetUpdateMode 0 0",
                                      "SetUpdateMode 7 0", "SetUpdateMode 0 1", "SetUpdateMode 7 1"}));
}

// Visited in the order 0, 7, 3 but applied as 0, 3, 7, with mode 2 because the device was
// unchecked. The three destroy lines are those three pages.
TEST_F(SettingsFrame, OkAppliesOnlyVisitedPagesInPageTableOrderAndCloses) {
  open_modeless();
  select("Update Firmware");
  select("DI Status Change Interrupt");
  click_check_box(settings::kIdUpdateDevice, false);
  page_log().clear();

  click_control(settings::kIdOk);
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(page_log().lines_starting("Apply"),
            (std::vector<std::string>{"Apply 0 2", "Apply 3 2", "Apply 7 2"}));
  // The dialog object went with its window, and its pages with it.
  EXPECT_EQ(page_log().lines_starting("destroy").size(), 3u);
}

// OK acts after the press has returned: presses queued before the first one
// acted (a double click, a tool pressing twice) apply the pages once, and a
// failure is told once.
TEST_F(SettingsFrame, PressesQueuedBeforeTheFirstOneActedApplyOnce) {
  MessageBoxAnswers answers;
  open_modeless();
  page_log().clear();
  page_log().fail_apply[0] = true;
  // All three presses are handled within one UI call, before the queued action of the first press
  // can run.
  on_ui([] {
    auto* ok = dialog_control(settings::kIdOk);
    for (int press = 0; press < 3; ++press) {
      wxCommandEvent clicked(wxEVT_BUTTON, settings::kIdOk);
      clicked.SetEventObject(ok);
      ok->GetEventHandler()->ProcessEvent(clicked);
    }
  });
  ASSERT_TRUE(dialog_gone());
  // Page 0 is applied once, and its failure is told in one message.
  EXPECT_EQ(page_log().lines_starting("Apply"), std::vector<std::string>{"Apply 0 3"});
  EXPECT_EQ(answers.messages().size(), 1u);
}

TEST_F(SettingsFrame, FailingPagesGiveOneMessageAndTheRestAreStillApplied) {
  MessageBoxAnswers answers;
  open_modeless();
  select("DO Port Initial Status");
  select("Event Counter");
  // Pages 0 and 4 fail, yet page 5 (Event Counter) is still applied after them.
  page_log().fail_apply[0] = true;
  page_log().fail_apply[4] = true;

  click_control(settings::kIdOk);
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(page_log().lines_starting("Apply"), (std::vector<std::string>{"Apply 0 3", "Apply 4 3", "Apply 5 3"}));
  ASSERT_EQ(answers.messages().size(), 1u);
  EXPECT_EQ(answers.messages()[0].text, kApplyFailed);
  EXPECT_EQ(answers.messages()[0].caption, "");
}

TEST_F(SettingsFrame, CancelEscapeAndTheCloseButtonWriteNothing) {
  struct Case {
    const char* name;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"Cancel", [this] { click_control(settings::kIdCancel); }},
      {"Escape", [] { press_key([] { return dialog_control(settings::kIdTree); }, WXK_ESCAPE); }},
      {"close button", [] { on_ui([] { dialog_window()->Close(); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_log().clear();
    open_modeless();
    select("DI Interrupt");
    c.close();
    ASSERT_TRUE(dialog_gone());
    EXPECT_TRUE(page_log().lines_starting("Apply").empty());
    // Two pages existed, Device (0) and DI Interrupt (1), and each is destroyed whatever way the
    // dialog closed.
    EXPECT_EQ(page_log().lines_starting("destroy").size(), 2u);
  }
}

TEST_F(SettingsFrame, OkIsImpossibleWithoutTargetsAndInTheReadOnlyForm) {
  struct Case {
    const char* name;
    bool control;
    bool uncheck_both;
  };
  for (const Case& c : {Case{"no targets", true, true}, Case{"read-only", false, false}}) {
    SCOPED_TRACE(c.name);
    page_log().clear();
    open_modeless(c.control);
    if (c.uncheck_both) {
      click_check_box(settings::kIdUpdateDevice, false);
      click_check_box(settings::kIdUpdateSystemDatabase, false);
    }
    // OK is disabled here, so this click does nothing.
    click_control(settings::kIdOk);
    // A click on the disabled button does nothing; Cancel after it still closes.
    click_control(settings::kIdCancel);
    ASSERT_TRUE(dialog_gone());
    EXPECT_TRUE(page_log().lines_starting("Apply").empty());
  }
}

TEST_F(SettingsFrame, ModalFormEndsWithTheCommandFromAnotherThread) {
  // on_ui blocks inside run_modal until the dialog ends, so it is called from a separate thread
  // while this one drives the dialog. OK ends it with command 1.
  auto ended = std::async(std::launch::async, [this] {
    std::optional<int> command;
    on_ui([&] {
      auto* dialog = new SettingsDialog(device(), 0, DialogForm::Modal, recording_pages());
      command = SettingsDialog::run_modal(dialog, {});
    });
    return command;
  });
  ASSERT_TRUE(ui_eventually([] { return dialog_window() != nullptr && dialog_window()->IsShownOnScreen(); }));
  // "Counter" is page 5, which is why the apply list is 0 then 5.
  select("Counter");
  click_control(settings::kIdOk);
  ASSERT_EQ(ended.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(ended.get(), std::optional<int>(1));
  EXPECT_EQ(page_log().lines_starting("Apply"), (std::vector<std::string>{"Apply 0 3", "Apply 5 3"}));
  EXPECT_TRUE(dialog_gone());
}

class EmbeddedFrame : public SettingsFrame {
 protected:
  // A host frame of the test's own, with the embedded form inside its panel.
  void embed() {
    // The host frame is shown before the form is embedded into its panel. The rect is left, top,
    // right, bottom: {10, 10, 910, 710} gives a 900 by 700 form at (10, 10).
    on_ui([&] {
      host = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1000, 800));
      auto* panel = new wxPanel(host);
      host->Show();
      auto* dialog = new SettingsDialog(device(), 0, DialogForm::Embedded, recording_pages());
      ASSERT_NE(SettingsDialog::show_embedded(dialog, {panel}, {10, 10, 910, 710}), nullptr);
    });
    ASSERT_TRUE(ui_eventually([] {
      wxWindow* form = find_template_window(kEmbeddedTemplate);
      return form != nullptr && form->IsShownOnScreen();
    }));
  }
  static wxWindow* form_control(int id) { return control(find_template_window(kEmbeddedTemplate), id); }

  // The host frame belongs to wx once made. TearDown destroys it, because it holds the embedded
  // form.
  wxFrame* host = nullptr;
};

TEST_F(EmbeddedFrame, SaveAppliesAndTheFormStaysOpen) {
  embed();
  // The embedded form relabels OK as Save and has no Cancel.
  EXPECT_EQ(on_ui([] { return label_of(form_control(settings::kIdOk)); }), "Save");
  EXPECT_EQ(on_ui([] { return form_control(settings::kIdCancel); }), nullptr);
  EXPECT_EQ(on_ui([] {
              wxWindow* form = find_template_window(kEmbeddedTemplate);
              return form == nullptr ? wxRect() : form->GetRect();
            }),
            wxRect(10, 10, 900, 700));

  // Each Save applies page 0 again. The form stays, and no page is destroyed.
  click([] { return form_control(settings::kIdOk); });
  ASSERT_TRUE(ui_eventually([] { return page_log().lines_starting("Apply").size() == 1; }));
  click([] { return form_control(settings::kIdOk); });
  ASSERT_TRUE(ui_eventually([] { return page_log().lines_starting("Apply").size() == 2; }));
  EXPECT_TRUE(on_ui([] { return find_template_window(kEmbeddedTemplate) != nullptr; }));
  EXPECT_TRUE(page_log().lines_starting("destroy").empty());
}

TEST_F(EmbeddedFrame, DestroyingTheParentEndsTheDialog) {
  embed();
  // Destroying the host takes the form with it, and page 0, the only page made, logs its destroy.
  on_ui([&] { host->Destroy(); });
  ASSERT_TRUE(ui_eventually([] { return find_template_window(kEmbeddedTemplate) == nullptr; }));
  EXPECT_TRUE(ui_eventually([] { return page_log().lines_starting("destroy").size() == 1; }));
}

}  // namespace
}  // namespace zyn::test
