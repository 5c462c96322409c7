// The "Device" page on a simulated board: what it shows, when the description
// can be edited, and that OK stores the description only when the user
// changed it and "Update System Database" is checked.
#include <wx/textctrl.h>

#include <array>
#include <cstdio>

#include "support/dialog_fixture.h"

namespace zyn::test {
namespace {

// Ids the page and its controls are looked up by; kYes and kNo are the two init-on-load choices,
// which InitOnLoadShowsTheStoredFlagAndCannotBeChanged expects to mirror the stored flag.
constexpr int kInfoTemplate = 108;
constexpr int kDescription = 1056;
constexpr int kYes = 1087;
constexpr int kNo = 1088;

class DeviceInfoPageTest : public SettingsDialogTest {
 protected:
  // Returns null until the dialog has built the page, which is why open_on polls for the
  // description box before any test reads it.
  static wxWindow* control_in_page(int id) { return page_control(kInfoTemplate, id); }
  // UI thread: the description box; throws when the page shows none.
  static wxTextCtrl& description_box() {
    // The cast gives null both when the control is missing and when it is not a text box, so
    // either case throws instead of dereferencing null.
    auto* box = dynamic_cast<wxTextCtrl*>(control_in_page(kDescription));
    if (box == nullptr) throw std::runtime_error("no description box");
    return *box;
  }
  // Each reader runs on the UI thread through on_ui and hands back a copy, so the test thread
  // never touches a wx object itself.
  static std::string shown(int id) { return on_ui([id] { return label_of(control_in_page(id)); }); }
  static std::string description_shown() {
    // utf8_str keeps non-ASCII text such as "Prüfstand Ω 2" intact in the std::string that the
    // tests compare.
    return on_ui([] { return std::string(description_box().GetValue().utf8_str()); });
  }
  static bool description_editable() { return on_ui([] { return description_box().IsEditable(); }); }

  // Opens the modeless dialog on `handle`; its first page is this one.
  void open_on(ZynHandle handle) {
    ZynWindow window = 0;
    ASSERT_EQ(show(handle, 0, nullptr, 0, 0, &window), ZYN_RESULT_OK);
    // show can return before the page's controls exist; waiting for the description box keeps
    // later readers from throwing.
    ASSERT_TRUE(ui_eventually([] { return control_in_page(kDescription) != nullptr; }));
  }

  // The user types a new description (the box reports it as modified).
  static void type_description(const std::string& text) {
    on_ui([&] {
      // ChangeValue sends no text event and leaves the box unmodified; MarkDirty sets the modified
      // flag that a real keystroke would set.
      description_box().ChangeValue(wxString::FromUTF8(text));
      description_box().MarkDirty();
    });
  }

  std::string stored_description() const {
    // Zero-filled, so a stored text shorter than 256 units stays terminated; sizeof text passes
    // the capacity in bytes (512), not in units.
    std::array<char16_t, 256> text{};
    uint32_t length = 0;
    auto* read = host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*)>(
        ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY);
    EXPECT_EQ(read(device, ZYN_PROP_DESCRIPTION, sizeof text, text.data(), &length), ZYN_RESULT_OK);
    const std::u16string value(text.data());
    // Each UTF-16 unit is widened to one wchar_t and wxString turns the result into UTF-8, so "Ω"
    // (one unit) comes back as two UTF-8 bytes.
    return wxString(std::wstring(value.begin(), value.end())).utf8_string();
  }

  void store_description(const std::u16string& text) const {
    auto* write = host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, const void*)>(ZYN_SLOT_PROPERTY_WRITE_TO_REGISTRY);
    // The size is in bytes and counts the terminator: u"kept" has 4 units, so (4 + 1) * 2 = 10
    // bytes are written.
    ASSERT_EQ(write(device, ZYN_PROP_DESCRIPTION, static_cast<uint32_t>((text.size() + 1) * 2), text.c_str()),
              ZYN_RESULT_OK);
  }

  // Keeps only the low byte of each unit, so it matches the page's text only while that text is
  // ASCII.
  std::string text_property(uint32_t id) const {
    std::array<char16_t, 256> text{};
    auto* read = host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*)>(
        ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY);
    // The result is not checked; a failed read leaves the zero buffer and yields "", which the
    // non-empty checks in ShowsWhoTheBoardIs then catch.
    read(device, id, sizeof text, text.data(), nullptr);
    std::string narrow;
    for (char16_t c : text) {
      if (c == 0) break;
      narrow.push_back(static_cast<char>(c));
    }
    return narrow;
  }

  template <class T>
  T current(uint32_t id) const {
    T value{};
    auto* read = host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*, uint32_t*)>(
        ZYN_SLOT_PROPERTY_READ);
    EXPECT_EQ(read(device, id, sizeof value, &value, nullptr, nullptr), ZYN_RESULT_OK) << id;
    return value;
  }
};

// Formats only the low 32 bits in upper-case hex with a 0x prefix: 0x1000000AB prints as "0xAB"
// and 0 as "0x0".
std::string hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value & 0xFFFFFFFFu));
  return text;
}

TEST_F(DeviceInfoPageTest, ShowsWhoTheBoardIs) {
  store_description(u"Line 3 press");
  open_on(device);
  EXPECT_EQ(shown(1046), "0");
  EXPECT_EQ(shown(1047), "TMQ-6608RX");
  EXPECT_EQ(description_shown(), "Line 3 press");
  EXPECT_EQ(shown(1049), "0x813");
  EXPECT_EQ(shown(1050), "0x3");  // the board-identifier switch of the simulated board
  // Version and location are compared with what the registry holds rather than with fixed strings,
  // so a new driver build does not break the test.
  EXPECT_EQ(shown(1051), text_property(ZYN_PROP_DRIVER_VERSION));
  EXPECT_EQ(shown(1052), text_property(ZYN_PROP_LIBRARY_VERSION));
  EXPECT_EQ(shown(1053), text_property(ZYN_PROP_LOCATION));
  EXPECT_FALSE(shown(1051).empty());
  EXPECT_FALSE(shown(1053).empty());
  const auto windows = current<std::array<uint64_t, 4>>(ZYN_PROP_BASE_ADDRESSES);
  // The page lists the four base addresses in order, comma-separated inside brackets, each
  // formatted by hex.
  EXPECT_EQ(shown(1054),
            "[" + hex(windows[0]) + "," + hex(windows[1]) + "," + hex(windows[2]) + "," + hex(windows[3]) + "]");
  EXPECT_EQ(shown(1055), hex(current<uint32_t>(ZYN_PROP_INTERRUPT)));
}

TEST_F(DeviceInfoPageTest, InitOnLoadShowsTheStoredFlagAndCannotBeChanged) {
  uint32_t flag = 0;
  auto* read = host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*)>(
      ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY);
  // Read from the registry before the dialog opens, so the expectation is the value the page
  // loads.
  ASSERT_EQ(read(device, ZYN_PROP_INIT_ON_LOAD, sizeof flag, &flag, nullptr), ZYN_RESULT_OK);
  open_on(device);
  EXPECT_EQ(on_ui([] { return is_checked(control_in_page(kYes)); }), flag != 0);
  EXPECT_EQ(on_ui([] { return is_checked(control_in_page(kNo)); }), flag == 0);
  // Both choices are disabled, so the user sees the flag but cannot change it.
  EXPECT_FALSE(on_ui([] { return is_enabled(control_in_page(kYes)) || is_enabled(control_in_page(kNo)); }));
}

TEST_F(DeviceInfoPageTest, DescriptionIsEditableOnlyWhileTheSystemDatabaseIsATarget) {
  open_on(device);
  EXPECT_TRUE(description_editable());
  click([] { return dialog_control(1062); });  // "Update System Database" off
  EXPECT_TRUE(ui_eventually([] { return !description_box().IsEditable(); }));
  // A second click turns the option back on; ui_eventually waits because the box follows the click
  // through events.
  click([] { return dialog_control(1062); });
  EXPECT_TRUE(ui_eventually([] { return description_box().IsEditable(); }));
}

TEST_F(DeviceInfoPageTest, OkStoresAnEditedDescriptionAsUtf16) {
  open_on(device);
  // Non-ASCII text checks that the description survives the round trip through UTF-16.
  type_description("Prüfstand Ω 2");
  click_dialog(1);
  // The dialog being gone shows the click was handled before the stored value is read.
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(stored_description(), "Prüfstand Ω 2");
}

TEST_F(DeviceInfoPageTest, OkStoresNothingUnlessEditedWithTheSystemDatabaseChecked) {
  store_description(u"before");
  open_on(device);
  // Someone else changes the stored description while the page shows the old one.
  store_description(u"changed elsewhere");
  click_dialog(1);
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(stored_description(), "changed elsewhere");

  open_on(device);
  // The second half: the text is edited, but with the option off OK must still store nothing.
  type_description("typed, then only Update Device");
  click([] { return dialog_control(1062); });
  ASSERT_TRUE(ui_eventually([] { return !description_box().IsEditable(); }));
  click_dialog(1);
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(stored_description(), "changed elsewhere");
}

TEST_F(DeviceInfoPageTest, CancelStoresNothing) {
  store_description(u"kept");
  open_on(device);
  type_description("discarded");
  click_dialog(2);
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(stored_description(), "kept");
}

TEST_F(DeviceInfoPageTest, ReadOnlyOpenShowsThePageDisabled) {
  store_description(u"seen by a reader");
  // The page still loads the description through a read-only handle but disables its whole window.
  open_on(open_device(ZYN_OPEN_READ_ONLY));
  EXPECT_EQ(description_shown(), "seen by a reader");
  EXPECT_FALSE(on_ui([] { return page_window(kInfoTemplate)->IsEnabled(); }));
}

}  // namespace
}  // namespace zyn::test
