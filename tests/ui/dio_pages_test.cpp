// The digital-I/O pages on the simulated board (two DI interrupt channels,
// two pattern-match and status-change ports, one DO port, two DI ports): what
// they show, how their edit boxes settle, and what OK writes to the board and
// to the system database.
#include <wx/textctrl.h>

#include "support/pages_fixture.h"

namespace zyn::test {
namespace {

// Template ids that page_window and page_control look pages up by. Page 104 also holds the DI
// inverse boxes 1206 and 1207: the inverse test selects "DI Inverse Ports" and then waits on this
// page.
constexpr int kInterruptPage = 122;
constexpr int kPatternPage = 123;
constexpr int kStatusChangePage = 124;
constexpr int kDoPage = 104;

class DioPagesTest : public PagesTest {
 protected:
  // The base setup runs first and the DIO function is looked up after it, so dio is set before any
  // test body reads it.
  void SetUp() override {
    PagesTest::SetUp();
    dio = function(ZYN_KIND_DIO);
  }

  // Handle of the board's DIO function. It stays nullptr until SetUp has run.
  ZynHandle dio = nullptr;

  // Reads 16 bytes of property id, one per channel, from the stored copy when stored is true and
  // from the board otherwise.
  std::vector<uint8_t> channel_bytes(uint32_t id, bool stored) const { return get(dio, id, 16, stored); }
  // Channel bytes with the given channels set to `value`.
  static std::vector<uint8_t> channels(std::initializer_list<int> set, uint8_t value = 1, size_t length = 16) {
    // For example, channels({2, 15}) gives sixteen bytes with bytes 2 and 15 set to 1. A channel
    // at or past length makes .at throw std::out_of_range.
    std::vector<uint8_t> bytes(length, 0);
    for (int channel : set) bytes.at(static_cast<size_t>(channel)) = value;
    return bytes;
  }
  std::vector<uint8_t> di_ports() const {
    std::vector<uint8_t> ports(2, 0);
    // EXPECT rather than ASSERT: a failed read still returns the zeroed two-byte vector, so the
    // caller's XOR checks fail visibly instead of the helper aborting.
    EXPECT_EQ(host.slot<decltype(ZynDiReadPorts)>(ZYN_SLOT_DI_READ_PORTS)(dio, 0, 2, ports.data()), ZYN_RESULT_OK);
    return ports;
  }
  // Pads to sixteen bytes with zeros, so bytes16({0x11}) is 0x11 followed by fifteen zeros. A
  // longer list is cut to sixteen.
  static std::vector<uint8_t> bytes16(std::initializer_list<uint8_t> leading) {
    std::vector<uint8_t> bytes(leading);
    bytes.resize(16, 0);
    return bytes;
  }
  // Waits until an edit box of the shown page reads `text`.
  static bool box_reads(int template_id, int id, const std::string& text) {
    // A missing control, or one that is not a text box, casts to nullptr and counts as "not yet",
    // so the poll keeps waiting instead of failing at once.
    return ui_eventually([=] {
      auto* edit = dynamic_cast<wxTextCtrl*>(page_control(template_id, id));
      return edit != nullptr && edit->GetValue().utf8_string() == text;
    });
  }
};

// The board runs one set of values and the system database holds another:
// value source 2 shows the stored ones on the three interrupt pages, any other
// the board's; the DO page always shows the stored ones.
TEST_F(DioPagesTest, ValueSourceChoosesBetweenBoardAndStoredValues) {
  set(dio, ZYN_PROP_DIINT_TRIG_EDGE, {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, false);
  set(dio, ZYN_PROP_DIINT_TRIG_EDGE, {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true);
  set(dio, ZYN_PROP_DI_PM_CH_ENABLED, channels({0, 9}), false);
  set(dio, ZYN_PROP_DI_PM_CH_ENABLED, channels({7, 15}), true);
  set(dio, ZYN_PROP_DI_PM_PORTS_VAL, {0x5A, 0x07}, false);
  set(dio, ZYN_PROP_DI_PM_PORTS_VAL, {0xC3, 0xFF}, true);
  set(dio, ZYN_PROP_DI_COS_CH_ENABLED, channels({1}), false);
  set(dio, ZYN_PROP_DI_COS_CH_ENABLED, channels({14}), true);
  set(dio, ZYN_PROP_DI_INVERSE_PORTS, {0x01, 0x02}, false);
  set(dio, ZYN_PROP_DI_INVERSE_PORTS, {0xA0, 0x0B}, true);
  set(dio, ZYN_PROP_DO_PORT_INIT_STATE, {0x81}, true);

  // In one case, rising0 and rising8 say whether the rising box of channel 0 (1055) and of channel
  // 8 (1058) is checked. The other box of each pair must show the opposite. pattern_boxes and
  // status_boxes list the checked ids.
  struct Expected {
    int value_source;
    bool rising0, rising8;
    std::vector<int> pattern_boxes;  // checked ones
    std::string pattern0, pattern1;
    std::vector<int> status_boxes;
  };
  // Pattern box ids are 1081 plus the channel, and status ids are 1065 plus the channel. The board
  // holds pattern channels 0 and 9 (1081, 1090) and status channel 1 (1066). The stored copy holds
  // 7 and 15 (1088, 1096) and 14 (1079). Edge byte 1 shows as rising and 2 as falling.
  const Expected cases[] = {
      {0, true, false, {1081, 1090}, "5A", "07", {1066}},
      {1, true, false, {1081, 1090}, "5A", "07", {1066}},
      {2, false, true, {1088, 1096}, "C3", "FF", {1079}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(testing::Message() << "value source " << c.value_source);
    // Each case opens a fresh dialog, because the value source is fixed when the dialog is made.
    open_modeless(c.value_source);

    select("DI Interrupt");
    // Pages are made on their first visit, so the wait covers the page's creation, not just the
    // switch.
    ASSERT_TRUE(ui_eventually([] { return page_window(kInterruptPage) != nullptr; }));
    EXPECT_EQ(checked(kInterruptPage, 1055), c.rising0);
    EXPECT_EQ(checked(kInterruptPage, 1056), !c.rising0);
    EXPECT_EQ(checked(kInterruptPage, 1058), c.rising8);
    EXPECT_EQ(checked(kInterruptPage, 1059), !c.rising8);

    select("DI Pattern Match Interrupt");
    ASSERT_TRUE(ui_eventually([] { return page_window(kPatternPage) != nullptr; }));
    for (int id = 1081; id <= 1096; ++id) {
      const bool expected = std::ranges::find(c.pattern_boxes, id) != c.pattern_boxes.end();
      EXPECT_EQ(checked(kPatternPage, id), expected) << "box " << id;
    }
    EXPECT_EQ(text_of(kPatternPage, 1097), c.pattern0);
    EXPECT_EQ(text_of(kPatternPage, 1098), c.pattern1);

    select("DI Status Change Interrupt");
    ASSERT_TRUE(ui_eventually([] { return page_window(kStatusChangePage) != nullptr; }));
    for (int id = 1065; id <= 1080; ++id) {
      const bool expected = std::ranges::find(c.status_boxes, id) != c.status_boxes.end();
      EXPECT_EQ(checked(kStatusChangePage, id), expected) << "box " << id;
    }

    select("DO Port Initial Status");
    ASSERT_TRUE(ui_eventually([] { return page_window(kDoPage) != nullptr; }));
    // The stored DO byte 0x81 sets bits 0 and 7, so boxes 1099 and 1106 are checked and the other
    // six are not.
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(checked(kDoPage, 1099 + bit), bit == 0 || bit == 7) << "bit " << bit;
    // The inverse boxes show the stored {0xA0, 0x0B} in every case, never the board's {0x01,
    // 0x02}. They are written in hex without padding, hence "B".
    EXPECT_EQ(text_of(kDoPage, 1206), "A0");
    EXPECT_EQ(text_of(kDoPage, 1207), "B");

    // Button 2 closes without applying, so the next case starts from the same board and stored
    // values.
    click_dialog(2);
    ASSERT_TRUE(dialog_gone());
  }
  // Cancel wrote nothing.
  EXPECT_EQ(channel_bytes(ZYN_PROP_DI_PM_CH_ENABLED, false), channels({0, 9}));
}

// Rows follow the board's counts: both interrupt channels and ports, one DO
// port; the DI inverse boxes are there whatever the DO ports.
TEST_F(DioPagesTest, RowsFollowTheBoardsCounts) {
  open_modeless();
  // row0 and row1 are the first control of the first and second row. For the DO page, the second
  // row would start at 1107 (1099 + 8), which stays hidden with a single DO port.
  struct Row {
    const char* item;
    int template_id;
    int row0;
    int row1;
    bool row1_shown;
  };
  const Row rows[] = {
      {"DI Interrupt", kInterruptPage, 1055, 1058, true},
      {"DI Pattern Match Interrupt", kPatternPage, 1097, 1098, true},
      {"DI Status Change Interrupt", kStatusChangePage, 1065, 1073, true},
      {"DO Port Initial Status", kDoPage, 1099, 1107, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    select(row.item);
    ASSERT_TRUE(ui_eventually([&] { return page_window(row.template_id) != nullptr; }));
    EXPECT_TRUE(shown(row.template_id, row.row0));
    EXPECT_EQ(shown(row.template_id, row.row1), row.row1_shown);
  }
  EXPECT_FALSE(shown(kDoPage, 1229));
  EXPECT_TRUE(shown(kDoPage, 1206));
  EXPECT_TRUE(shown(kDoPage, 1207));
  select("DI Interrupt");
  ASSERT_TRUE(ui_eventually([] { return page_window(kInterruptPage) != nullptr; }));
  // The second interrupt row is labelled channel 8, not channel 1, matching the byte index the
  // edge values go to.
  EXPECT_EQ(caption_of(kInterruptPage, 1176), "Channel 0");
  EXPECT_EQ(caption_of(kInterruptPage, 1177), "Channel 8");
}

// Both channels start rising (byte 1). Clicking the falling box of channel 8 changes only byte 8,
// to 2, and OK with both default targets writes it to the board and to the database.
TEST_F(DioPagesTest, InterruptEdgesGoToChannelsZeroAndEightOnBoardAndDatabase) {
  set(dio, ZYN_PROP_DIINT_TRIG_EDGE, channels({0, 8}, 1), false);
  open_modeless();
  select("DI Interrupt");
  ASSERT_TRUE(ui_eventually([] { return page_window(kInterruptPage) != nullptr; }));
  ASSERT_TRUE(checked(kInterruptPage, 1058));
  click([] { return page_control(kInterruptPage, 1059); });
  // The click lands asynchronously, so OK is pressed only once the box shows checked. Otherwise OK
  // could read the old state.
  ASSERT_TRUE(ui_eventually([] { return is_checked(page_control(kInterruptPage, 1059)); }));
  click_dialog(1);
  ASSERT_TRUE(dialog_gone());

  const std::vector<uint8_t> expected{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(channel_bytes(ZYN_PROP_DIINT_TRIG_EDGE, false), expected);
  EXPECT_EQ(channel_bytes(ZYN_PROP_DIINT_TRIG_EDGE, true), expected);
  // The database text has one digit per channel, eight per port, with the ports separated by " |
  // ". Channel 0's 1 leads the first group and channel 8's 2 leads the second.
  EXPECT_EQ(zyn_prop_get("diint-trig-edge", false), "10000000 | 20000000");
  EXPECT_EQ(zyn_prop_get("diint-trig-edge", true), "10000000 | 20000000");
}

TEST_F(DioPagesTest, PatternValueSettlesWhenItsBoxLosesTheFocus) {
  struct Case {
    const char* typed;
    const char* shown;
    bool warned;
  };
  // Values over FF, including "-1", are held at FF with a warning. Text that is not hex becomes 00
  // silently. A 0x prefix is accepted, and single digits are padded to two ("7" gives "07").
  const Case cases[] = {
      {"1ff", "FF", true}, {"7", "07", false}, {"xyz", "00", false}, {"0x1a", "1A", false}, {"-1", "FF", true},
  };
  open_modeless();
  select("DI Pattern Match Interrupt");
  ASSERT_TRUE(ui_eventually([] { return page_window(kPatternPage) != nullptr; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Made inside the loop, so messages() counts only the boxes raised by this case.
    MessageBoxAnswers answers(wxID_OK);
    // Moving the focus to the second pattern box (1098) is what makes 1097 settle.
    type_into(kPatternPage, 1097, c.typed, 1098);
    EXPECT_TRUE(box_reads(kPatternPage, 1097, c.shown)) << text_of(kPatternPage, 1097);
    const auto messages = answers.messages();
    ASSERT_EQ(messages.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(messages[0].text, "Pattern Value is out of range!");
      EXPECT_EQ(messages[0].caption, "Warning");
    }
  }
}

TEST_F(DioPagesTest, PatternPageWritesEnablesAndValuesToBoardAndDatabase) {
  open_modeless();
  select("DI Pattern Match Interrupt");
  ASSERT_TRUE(ui_eventually([] { return page_window(kPatternPage) != nullptr; }));
  // Box ids run 1081 plus the channel: port 0 bit 2 is channel 2, and port 1 bit 7 is channel 15,
  // as channels({2, 15}) below expects.
  click([] { return page_control(kPatternPage, 1083); });  // port 0 bit 2
  click([] { return page_control(kPatternPage, 1096); });  // port 1 bit 7
  type_into(kPatternPage, 1098, "3c", 1097);
  ASSERT_TRUE(box_reads(kPatternPage, 1098, "3C"));
  // Typed but still in its box when OK is pressed: held at FF, not cut to 00.
  on_ui([] { static_cast<wxTextCtrl*>(page_control(kPatternPage, 1097))->ChangeValue("100"); });
  MessageBoxAnswers answers(wxID_OK);
  click_dialog(1);
  ASSERT_TRUE(dialog_gone());

  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "board");
    EXPECT_EQ(channel_bytes(ZYN_PROP_DI_PM_CH_ENABLED, stored), channels({2, 15}));
    EXPECT_EQ(get(dio, ZYN_PROP_DI_PM_PORTS_VAL, 2, stored), (std::vector<uint8_t>{0xFF, 0x3C}));
  }
  // The database form is two uppercase hex digits with a 0x prefix per port, separated by a space.
  EXPECT_EQ(zyn_prop_get("di-pm-ports-val", false), "0xFF 0x3C");
  EXPECT_EQ(zyn_prop_get("di-pm-ports-val", true), "0xFF 0x3C");
}

TEST_F(DioPagesTest, StatusChangePageWritesItsChannelsToBoardAndDatabase) {
  set(dio, ZYN_PROP_DI_COS_CH_ENABLED, channels({0}), false);
  open_modeless();
  select("DI Status Change Interrupt");
  ASSERT_TRUE(ui_eventually([] { return page_window(kStatusChangePage) != nullptr; }));
  // The board starts with channel 0 enabled. Box 1065 clears it and box 1078 sets channel 13 (port
  // 1, 8 + 5), leaving channels({13}).
  click([] { return page_control(kStatusChangePage, 1065); });  // port 0 bit 0 off
  click([] { return page_control(kStatusChangePage, 1078); });  // port 1 bit 5 on
  ASSERT_TRUE(ui_eventually([] { return is_checked(page_control(kStatusChangePage, 1078)); }));
  click_dialog(1);
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(channel_bytes(ZYN_PROP_DI_COS_CH_ENABLED, false), channels({13}));
  EXPECT_EQ(channel_bytes(ZYN_PROP_DI_COS_CH_ENABLED, true), channels({13}));
  // Channel 13 is the sixth digit of the second port group.
  EXPECT_EQ(zyn_prop_get("di-cos-ch-enabled", false), "00000000 | 00000100");
  EXPECT_EQ(zyn_prop_get("di-cos-ch-enabled", true), "00000000 | 00000100");
}

TEST_F(DioPagesTest, InverseMaskIsCutToEightBitsSilently) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // Unlike the pattern value, the mask is not padded ("7", "A") and is never warned about: "1ff"
  // and "-1" become FF, and non-hex text becomes 0.
  const Case cases[] = {{"1ff", "FF"}, {"-1", "FF"}, {"7", "7"}, {"0x0a", "A"}, {"xyz", "0"}};
  open_modeless();
  select("DI Inverse Ports");
  ASSERT_TRUE(ui_eventually([] { return page_window(kDoPage) != nullptr; }));
  // One answerer spans all five cases, so the final empty check covers every typed value.
  MessageBoxAnswers answers(wxID_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type_into(kDoPage, 1207, c.typed, 1206);
    EXPECT_TRUE(box_reads(kDoPage, 1207, c.shown)) << text_of(kDoPage, 1207);
  }
  EXPECT_TRUE(answers.messages().empty());
}

// "Update Device" alone: the DO boxes close and OK stores no DO state; the
// inverse masks go to the board only. Both targets: all goes to the database.
TEST_F(DioPagesTest, DoStateIsStoredOnlyWhenTheDatabaseIsUpdated) {
  set(dio, ZYN_PROP_DO_PORT_INIT_STATE, bytes16({0x11}), true);
  set(dio, ZYN_PROP_DI_INVERSE_PORTS, {0x00, 0x00}, true);
  struct Case {
    const char* name;
    bool update_database;
    uint8_t stored_do;
    std::vector<uint8_t> stored_inverse;
  };
  // With the database as a target, box 1102 (bit 3) is clickable and adds 0x08 to the stored 0x11,
  // giving 0x19. With the device alone, the box is disabled, 0x11 stays, and the stored masks stay
  // zero.
  const Case cases[] = {
      {"device only", false, 0x11, {0x00, 0x00}},
      {"device and database", true, 0x19, {0x3C, 0x81}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set(dio, ZYN_PROP_DI_INVERSE_PORTS, {0x00, 0x00}, false);
    // Read with zero masks on the board, as the base for the XOR checks below.
    const std::vector<uint8_t> plain = di_ports();
    open_modeless();
    select("DO Port Initial Status");
    ASSERT_TRUE(ui_eventually([] { return page_window(kDoPage) != nullptr; }));
    if (!c.update_database) {
      // In this case, control 1062 is clicked so the device is the only target. The wait on box
      // 1099 makes sure the DO boxes are already disabled before the click below.
      click_dialog(1062);
      ASSERT_TRUE(ui_eventually([] { return !is_enabled(page_control(kDoPage, 1099)); }));
    }
    EXPECT_EQ(enabled(kDoPage, 1102), c.update_database);
    // Clicks on a closed box change nothing.
    click([] { return page_control(kDoPage, 1102); });
    // "3c" goes into port 0. "181" goes into port 1 and is cut to 81, as the next check waits for.
    type_into(kDoPage, 1206, "3c", 1207);
    type_into(kDoPage, 1207, "181", 1206);
    ASSERT_TRUE(box_reads(kDoPage, 1207, "81"));
    click_dialog(1);
    ASSERT_TRUE(dialog_gone());

    EXPECT_EQ(get(dio, ZYN_PROP_DO_PORT_INIT_STATE, 16, true), bytes16({c.stored_do}));
    EXPECT_EQ(get(dio, ZYN_PROP_DI_INVERSE_PORTS, 2, true), c.stored_inverse);
    // The board's masks invert what the DI ports read.
    const std::vector<uint8_t> inverted = di_ports();
    // The XOR against the zero-mask read equals the typed masks in both cases: the board gets the
    // masks whatever the database target.
    EXPECT_EQ(inverted[0] ^ plain[0], 0x3C);
    EXPECT_EQ(inverted[1] ^ plain[1], 0x81);
  }
  // Only the first four characters are checked: the last case stored 0x19 as the first of the
  // sixteen DO bytes.
  EXPECT_EQ(zyn_prop_get("do-port-init-state", true).substr(0, 4), "0x19");
  EXPECT_EQ(zyn_prop_get("di-inverse-ports", true), "0x3C 0x81");
}

}  // namespace
}  // namespace zyn::test
