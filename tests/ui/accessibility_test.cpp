// The settings dialog as assistive technology (a screen reader, a switch
// device) finds it: the category tree and the counter trees show their items
// and which one is selected, and every control that takes the keyboard focus
// on every page has the name a sighted user reads from the layout.
#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "support/dialog_fixture.h"

namespace zyn::test {
namespace {

std::vector<std::string> trimmed(std::vector<std::string> lines) {
  for (std::string& line : lines) line.erase(0, line.find_first_not_of(' '));
  return lines;
}

TEST_F(SettingsDialogTest, TheTreesShowTheirItemsAndTheSelectedOne) {
  open_modeless();
  const std::vector<std::string> categories = on_ui([] { return trimmed(tree_lines(tree())); });
  ASSERT_FALSE(categories.empty());
  EXPECT_EQ(on_ui([] { return accessible_tree_items(tree()); }), categories);
  EXPECT_EQ(on_ui([] { return accessible_selected_items(tree()); }), std::vector<std::string>{"Device"});
  EXPECT_EQ(on_ui([] { return accessible_name_of(tree()); }), "Settings");

  select("Frequency Measurement");
  EXPECT_TRUE(ui_eventually([] { return accessible_selected_items(tree()) == std::vector<std::string>{"Frequency Measurement"}; }));
  EXPECT_TRUE(ui_eventually([] {
    wxWindow* counters = page_control(204, 1006);
    return accessible_tree_items(counters) == std::vector<std::string>{"Counter0", "Counter1"} &&
           accessible_selected_items(counters) == std::vector<std::string>{"Counter0"} &&
           accessible_name_of(counters) == "Counters";
  }));
}

TEST_F(SettingsDialogTest, ControlsCarryTheNamesASightedUserReads) {
  struct Case {
    const char* item;
    int page;
    int id;
    const char* name;
  };
  const Case cases[] = {
      {"Device", 108, 1056, "Device Description"},
      {"Device", 108, 1087, "Initialize device at driver loading Yes"},
      {"DI Interrupt", 122, 1058, "Channel 8 Rising Edge"},
      {"DI Pattern Match Interrupt", 123, 1088, "Port 0 Enabled Channel Bit7"},
      {"DI Pattern Match Interrupt", 123, 1089, "Port 1 Enabled Channel Bit0"},
      {"DI Pattern Match Interrupt", 123, 1098, "Port 1 Pattern Value"},
      {"DO Port Initial Status", 104, 1106, "Port 0 Channel State Bit7"},
      {"DI Inverse Ports", 104, 1207, "DI Inverse Ports Port#1"},
      {"Event Counter", 203, 1251, "Gate Polarity"},
      {"Frequency Measurement", 204, 1012, "Collection Period"},
      {"Update Firmware", 114, 1096, "Select Firmware File Files"},
  };
  open_modeless();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    select(c.item);
    EXPECT_TRUE(ui_eventually([&] { return accessible_name_of(page_control(c.page, c.id)) == c.name; }))
        << on_ui([&] { return accessible_name_of(page_control(c.page, c.id)); });
  }
}

// Every page, as a screen reader walks it: nothing that takes the focus is nameless.
TEST_F(SettingsDialogTest, EveryPageNamesEveryControlThatTakesTheFocus) {
  open_modeless();
  for (const std::string& item : on_ui([] { return trimmed(tree_lines(tree())); })) {
    SCOPED_TRACE(item);
    select(item);
    EXPECT_TRUE(ui_eventually([] { return unnamed_focusable(dialog_window()).empty(); }))
        << testing::PrintToString(on_ui([] { return unnamed_focusable(dialog_window()); }));
  }
}

}  // namespace
}  // namespace zyn::test

namespace zyn::test {
namespace {

// Tab goes through the tree, the page and then the check boxes and buttons
// below them, as they are laid out.
TEST_F(SettingsDialogTest, TabReachesThePageBeforeTheButtonsBelowIt) {
  open_modeless();
  for (const char* item : {"Device", "DI Interrupt"}) {
    SCOPED_TRACE(item);
    select(item);
    ASSERT_TRUE(ui_eventually([] { return page_window(108) != nullptr || page_window(122) != nullptr; }));
    EXPECT_TRUE(on_ui([] {
      const auto position = [](wxWindow* window) {
        int index = 0;
        for (wxWindow* child : dialog_window()->GetChildren()) {
          if (child == window) return index;
          ++index;
        }
        return -1;
      };
      wxWindow* page = page_window(108) != nullptr ? page_window(108) : page_window(122);
      return position(tree()) < position(page) && position(page) < position(dialog_control(1061)) &&
             position(page) < position(dialog_control(1));
    }));
  }
}

// The description box takes no more than the 63 characters the system database keeps.
TEST_F(SettingsDialogTest, TheDescriptionBoxTakesWhatIsKept) {
  open_modeless();
  ASSERT_TRUE(ui_eventually([] { return page_window(108) != nullptr; }));
  EXPECT_EQ(on_ui([] {
              wxWindow* box = page_control(108, 1056);
              return box == nullptr ? -1 : gtk_entry_get_max_length(GTK_ENTRY(box->GetHandle()));
            }),
            63);
}

}  // namespace
}  // namespace zyn::test
