// The counter pages on the simulated board (two counters): the event counter
// page's per-counter choices, what OK writes to the board and to the system
// database, and the frequency measurement page that writes nothing.
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "support/pages_fixture.h"

namespace zyn::test {
namespace {

// Page template ids and control ids, passed to page_control as (template, control).
constexpr int kEventCounterPage = 203;
constexpr int kFrequencyPage = 204;
constexpr int kClockPolarity = 1250;
constexpr int kGatePolarity = 1251;
constexpr int kGateEnabled = 1252;

class CounterPagesTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // The base SetUp must run first; `counter` is the counter function of the simulated board.
    counter = function(ZYN_KIND_COUNTER);
  }

  // Reads 8 bytes of the property from the system database when `stored`, and from the board
  // otherwise. The tests compare it with words() of two entries, one per counter.
  std::vector<uint8_t> value(uint32_t id, bool stored) const { return get(counter, id, 8, stored); }

  // UI thread: the text of a combo box's selection on the shown page.
  static std::string choice_of(int template_id, int id) {
    return on_ui([=] {
      auto* choice = dynamic_cast<wxChoice*>(page_control(template_id, id));
      if (choice == nullptr) return std::string("<none>");
      return choice->GetSelection() == wxNOT_FOUND ? std::string() : choice->GetStringSelection().utf8_string();
    });
  }
  // Chooses an entry as the user does: the selection and its notification.
  static void choose(int template_id, int id, const std::string& text) {
    // wxChoice::SetStringSelection sends no wxEVT_CHOICE, so the event is built and processed by
    // hand for the page to take the new value. The ASSERTs return only from this lambda.
    on_ui([=] {
      auto* choice = dynamic_cast<wxChoice*>(page_control(template_id, id));
      ASSERT_NE(choice, nullptr);
      ASSERT_TRUE(choice->SetStringSelection(wxString::FromUTF8(text)));
      wxCommandEvent event(wxEVT_CHOICE, id);
      event.SetEventObject(choice);
      event.SetInt(choice->GetSelection());
      choice->ProcessWindowEvent(event);
    });
  }
  static void select_counter(int template_id, int tree_id, const std::string& item) {
    // Fails the test if the item is not found in the page's counter tree.
    ASSERT_TRUE(on_ui([=] {
      return select_tree_item(dynamic_cast<wxDataViewCtrl*>(page_control(template_id, tree_id)), item);
    }));
  }

  ZynHandle counter = nullptr;
};

TEST_F(CounterPagesTest, EventCounterPageShowsTheBoardsValuesPerCounter) {
  set(counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, words({1, 0}), false);
  set(counter, ZYN_PROP_CNTR_EC_GATE_POLARITY, words({0, 1}), false);
  set(counter, ZYN_PROP_CNTR_EC_GATE_ENABLED, words({1, 0}), false);
  set(counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, words({0, 1}), true);
  // Current values whatever the value source.
  open_modeless(2);
  select("Event Counter");
  ASSERT_TRUE(ui_eventually([] { return page_window(kEventCounterPage) != nullptr; }));
  // The counter tree lists both counters of the simulated board, and the first one starts
  // selected.
  EXPECT_EQ(on_ui([] { return tree_lines(dynamic_cast<wxDataViewCtrl*>(page_control(kEventCounterPage, 1004))); }),
            (std::vector<std::string>{"Counter0", "Counter1"}));
  EXPECT_EQ(on_ui([] { return selected_tree_text(dynamic_cast<wxDataViewCtrl*>(page_control(kEventCounterPage, 1004))); }),
            "Counter0");
  struct Shown {
    const char* counter;
    const char* clock;
    const char* gate;
    const char* enabled;
  };
  // The page shows the board's values, not the stored ones, which set clock polarity to {0, 1}.
  // From the board's clock {1, 0}, gate {0, 1} and enabled {1, 0}: clock 1 shows Positive, gate 0
  // shows Negative, enabled 1 shows True.
  const Shown shown[] = {{"Counter0", "Positive", "Negative", "True"}, {"Counter1", "Negative", "Positive", "False"}};
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.counter);
    select_counter(kEventCounterPage, 1004, s.counter);
    EXPECT_EQ(choice_of(kEventCounterPage, kClockPolarity), s.clock);
    EXPECT_EQ(choice_of(kEventCounterPage, kGatePolarity), s.gate);
    EXPECT_EQ(choice_of(kEventCounterPage, kGateEnabled), s.enabled);
  }
  // "Counter" shows the same page.
  select("Counter");
  // The "Counter" tree item brings up the same template, 203.
  ASSERT_TRUE(ui_eventually([] { return page_window(kEventCounterPage) != nullptr; }));
}

// Counter1's clock polarity set to "Negative" survives switching counters and
// pages; OK writes entry 1 only, to the targets chosen.
TEST_F(CounterPagesTest, ChoicesSurviveSwitchingAndOkWritesTheChosenTargets) {
  struct Case {
    const char* name;
    bool device;
    bool database;
  };
  // Each case reopens the dialog after the previous OK closed it, and resets both stores to clock
  // {1, 1}, gate {0, 1} and enabled {1, 0}.
  const Case cases[] = {{"both", true, true}, {"device only", true, false}, {"database only", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool stored : {false, true}) {
      set(counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, words({1, 1}), stored);
      set(counter, ZYN_PROP_CNTR_EC_GATE_POLARITY, words({0, 1}), stored);
      set(counter, ZYN_PROP_CNTR_EC_GATE_ENABLED, words({1, 0}), stored);
    }
    open_modeless();
    select("Event Counter");
    ASSERT_TRUE(ui_eventually([] { return page_window(kEventCounterPage) != nullptr; }));
    select_counter(kEventCounterPage, 1004, "Counter1");
    choose(kEventCounterPage, kClockPolarity, "Negative");
    select_counter(kEventCounterPage, 1004, "Counter0");
    // Counter0 still shows its own value, 1 (Positive), so the choice made for Counter1 stayed
    // with Counter1.
    EXPECT_EQ(choice_of(kEventCounterPage, kClockPolarity), "Positive");
    // Leaving for another page and coming back must not drop the pending choice for Counter1.
    select("Frequency Measurement");
    select("Event Counter");
    ASSERT_TRUE(ui_eventually([] { return page_window(kEventCounterPage) != nullptr; }));
    select_counter(kEventCounterPage, 1004, "Counter1");
    EXPECT_EQ(choice_of(kEventCounterPage, kClockPolarity), "Negative");
    // Both target check boxes start checked, so one click unchecks the target a case leaves out;
    // the two waits confirm that.
    if (!c.device) click_dialog(1061);
    if (!c.database) click_dialog(1062);
    ASSERT_TRUE(ui_eventually([&] { return is_checked(dialog_control(1061)) == c.device; }));
    ASSERT_TRUE(ui_eventually([&] { return is_checked(dialog_control(1062)) == c.database; }));
    click_dialog(1);
    ASSERT_TRUE(dialog_gone());

    for (bool stored : {false, true}) {
      SCOPED_TRACE(stored ? "stored" : "board");
      const bool written = stored ? c.database : c.device;
      // In a target that was written, only Counter1's clock changes, to 0 (Negative), giving {1,
      // 0}. A target left out keeps {1, 1}, and gate and enabled are unchanged everywhere.
      EXPECT_EQ(value(ZYN_PROP_CNTR_EC_CLK_POLARITY, stored), words({1, written ? 0u : 1u}));
      EXPECT_EQ(value(ZYN_PROP_CNTR_EC_GATE_POLARITY, stored), words({0, 1}));
      EXPECT_EQ(value(ZYN_PROP_CNTR_EC_GATE_ENABLED, stored), words({1, 0}));
    }
  }
}

TEST_F(CounterPagesTest, EventCounterChoicesReachZyn) {
  open_modeless();
  select("Event Counter");
  ASSERT_TRUE(ui_eventually([] { return page_window(kEventCounterPage) != nullptr; }));
  // Gate enabled is chosen for Counter0, the counter selected when the page opens, and gate
  // polarity is then chosen for Counter1.
  choose(kEventCounterPage, kGateEnabled, "True");
  select_counter(kEventCounterPage, 1004, "Counter1");
  choose(kEventCounterPage, kGatePolarity, "Negative");
  click_dialog(1);
  ASSERT_TRUE(dialog_gone());
  for (bool stored : {false, true}) {
    // The first three characters hold both counters' values, so "1 0" means Counter0 is 1 and
    // Counter1 is 0. Both targets are checked by default, so the board and the database must
    // agree.
    EXPECT_EQ(zyn_prop_get("cntr-ec-gate-enabled", stored).substr(0, 3), "1 0");
    EXPECT_EQ(zyn_prop_get("cntr-ec-gate-polarity", stored).substr(0, 3), "1 0");
  }
}

// Non-default values in both stores let the check after OK show that this page wrote nothing.
TEST_F(CounterPagesTest, FrequencyPageOffersOneMethodAndWritesNothing) {
  for (bool stored : {false, true}) {
    set(counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, words({0, 1}), stored);
    set(counter, ZYN_PROP_CNTR_EC_GATE_POLARITY, words({1, 0}), stored);
    set(counter, ZYN_PROP_CNTR_EC_GATE_ENABLED, words({0, 1}), stored);
  }
  open_modeless();
  select("Frequency Measurement");
  ASSERT_TRUE(ui_eventually([] { return page_window(kFrequencyPage) != nullptr; }));
  for (const char* item : {"Counter0", "Counter1"}) {
    SCOPED_TRACE(item);
    select_counter(kFrequencyPage, 1006, item);
    EXPECT_EQ(on_ui([] {
                auto* choice = dynamic_cast<wxChoice*>(page_control(kFrequencyPage, 1139));
                return choice == nullptr ? 0u : choice->GetCount();
              }),
              1u);
    // Each counter offers only AutoAdaptive, and the collection period box stays disabled and
    // empty.
    EXPECT_EQ(choice_of(kFrequencyPage, 1139), "AutoAdaptive");
    EXPECT_FALSE(enabled(kFrequencyPage, 1012));
    EXPECT_EQ(text_of(kFrequencyPage, 1012), "");
  }
  click_dialog(1);
  ASSERT_TRUE(dialog_gone());
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "board");
    // OK from this page leaves every event counter value unchanged on the board and in the
    // database.
    EXPECT_EQ(value(ZYN_PROP_CNTR_EC_CLK_POLARITY, stored), words({0, 1}));
    EXPECT_EQ(value(ZYN_PROP_CNTR_EC_GATE_POLARITY, stored), words({1, 0}));
    EXPECT_EQ(value(ZYN_PROP_CNTR_EC_GATE_ENABLED, stored), words({0, 1}));
  }
}

}  // namespace
}  // namespace zyn::test
