// The device manager as a user meets it: the boards the kernel host runs
// under their class, a board's properties with the "General" page and the
// page its class's provider adds, "Configure ..." storing a description that
// the page, the tree and `zyn list` then show; and what the window says when
// there is nothing it may show. The program itself: --help, --board N.
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <unistd.h>

#include <future>
#include <stdexcept>

#include "device_list.h"
#include "device_manager_window.h"
#include "host_library.h"
#include "kernel_host_process.h"
#include "support/foreign_window.h"
#include "support/ui_driver.h"
#include "templates.h"

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

constexpr int kSettingsDialogTemplate = 105;
constexpr int kDevicePropertyTemplate = 107;
constexpr int kDeviceInfoTemplate = 108;
constexpr int kConfigure = 1045;
constexpr int kDescription = 1056;
constexpr const char* kClassTitle = "Data acquisition boards";

// Each finder looks the window up afresh and returns null once it is gone, which lets the tests
// poll for windows closing.
wxWindow* manager() { return find_template_window(devices::kManagerTemplate.id); }
wxWindow* properties() { return find_template_window(devices::kPropertiesTemplate.id); }
wxDataViewCtrl* device_tree() { return dynamic_cast<wxDataViewCtrl*>(control(manager(), devices::kIdDeviceTree)); }
wxNotebook* page_tabs() { return dynamic_cast<wxNotebook*>(control(properties(), devices::kIdPageTabs)); }
wxWindow* general_page() { return find_template_window(devices::kGeneralTemplate.id, properties()); }
wxWindow* device_page() { return find_template_window(kDevicePropertyTemplate, properties()); }
wxWindow* settings_dialog() { return find_template_window(kSettingsDialogTemplate); }

// Empty when no properties window is open.
std::vector<std::string> tab_titles() {
  std::vector<std::string> titles;
  if (wxNotebook* tabs = page_tabs())
    for (std::size_t i = 0; i < tabs->GetPageCount(); ++i) titles.push_back(tabs->GetPageText(i).utf8_string());
  return titles;
}

// UI thread: the text of an edit box; throws when there is none.
std::string edit_text(wxWindow* window) {
  auto* box = dynamic_cast<wxTextCtrl*>(window);
  if (box == nullptr) throw std::runtime_error("no edit box");
  return box->GetValue().utf8_string();
}

class DeviceManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    on_ui([this] {
      // window_ is cleared by the callback given to open, so a test that already closed the
      // manager skips this close.
      if (window_ != nullptr) window_->close();
    });
    // Waiting for both windows to vanish keeps one test's windows out of the next test.
    ASSERT_TRUE(ui_eventually([] { return manager() == nullptr && properties() == nullptr; }));
  }

  void open_manager() {
    // The callback runs when the manager closes; ClosingWhileConfigureRunsWaitsForTheDialogsEnd
    // checks that it has cleared window_.
    on_ui([this] { window_ = devices::DeviceManagerWindow::open([this] { window_ = nullptr; }); });
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(ui_eventually([] { return manager() != nullptr && manager()->IsShownOnScreen(); }));
  }

  static std::vector<std::string> tree() { return on_ui([] { return tree_lines(device_tree()); }); }
  static std::string message() { return on_ui([] { return label_of(control(manager(), devices::kIdListMessage)); }); }

  // Opens the properties of the board shown as `line` (without its indent).
  void open_properties(const std::string& line) {
    // The streamed line names the item in the failure message when no tree item carries that text.
    ASSERT_TRUE(on_ui([&] { return select_tree_item(device_tree(), line); })) << line;
    click([] { return control(manager(), devices::kIdProperties); });
    ASSERT_TRUE(ui_eventually([] { return properties() != nullptr && properties()->IsShownOnScreen(); }));
  }

  static void show_device_configuration() {
    on_ui([] {
      wxNotebook* tabs = page_tabs();
      if (tabs == nullptr) throw std::runtime_error("no tabs");
      // Index 1 is the second tab, the provider's "Device Configuration" page, as
      // PropertiesShowTheGeneralPageAndTheProvidersPage expects.
      tabs->SetSelection(1);
    });
  }

  std::size_t handles_of_this_process() const {
    std::size_t count = 0;
    // Adding the comparison counts 1 for each handle the kernel host lists for this test's process
    // id, so the tests see a page take or release the board.
    for (const auto& handle : kernel_host.admin()->handles()) count += handle.process_id == static_cast<uint32_t>(getpid());
    return count;
  }

  // Two simulated boards; the tree names each by switch and bus:slot, so "switch=3,bus=2,slot=5"
  // appears as "TMQ-6608RX,BID#3 (2:5.0)".
  e2e::KernelHostProcess kernel_host{
      {.boards = {"switch=3,bus=2,slot=5", "switch=4,bus=3,slot=1"}, .driver = {}, .arguments = {}}};
  devices::DeviceManagerWindow* window_ = nullptr;
};

TEST_F(DeviceManagerTest, TwoBoardsStartedTogetherBothAppearUnderTheirClass) {
  open_manager();
  // The class title comes first and each board follows indented by two spaces, in the order the
  // boards were given.
  EXPECT_EQ(tree(), (std::vector<std::string>{kClassTitle, "  TMQ-6608RX,BID#3 (2:5.0)", "  TMQ-6608RX,BID#4 (3:1.0)"}));
  EXPECT_EQ(message(), "");

  // A board that stops keeps its line and its name, marked with its state.
  kernel_host.admin()->stop_board("3:1");
  // Refreshing rereads the boards; the stopped board keeps third place and gains the state suffix.
  click([] { return control(manager(), devices::kIdRefresh); });
  EXPECT_TRUE(ui_eventually([] {
    const auto lines = tree_lines(device_tree());
    return lines.size() == 3 && lines[2] == "  TMQ-6608RX,BID#4 (3:1.0) - stopped";
  })) << testing::PrintToString(tree());
}

TEST_F(DeviceManagerTest, PropertiesShowTheGeneralPageAndTheProvidersPage) {
  open_manager();
  open_properties("TMQ-6608RX,BID#3 (2:5.0)");
  EXPECT_EQ(on_ui([] { return tab_titles(); }), (std::vector<std::string>{"General", "Device Configuration"}));
  // The caption is the board's tree label followed by " Properties".
  EXPECT_EQ(on_ui([] { return label_of(properties()); }), "TMQ-6608RX,BID#3 (2:5.0) Properties");
  const auto general = [](int id) { return on_ui([id] { return label_of(control(general_page(), id)); }); };
  EXPECT_EQ(general(devices::kIdGeneralClass), kClassTitle);
  // The instance id repeats the location 2:5.0 as 2&5&0.
  EXPECT_EQ(general(devices::kIdGeneralInstance), "PCI\\TMQ-6608RX\\2&5&0");
  EXPECT_EQ(general(devices::kIdGeneralLocation), "PCI bus 2:5.0 (switch 3)");
  EXPECT_EQ(general(devices::kIdGeneralDeviceNumber), "0");
  EXPECT_EQ(general(devices::kIdGeneralDriver), "Zyn48ios");
  EXPECT_EQ(general(devices::kIdGeneralPages), "Zyn48io.DLL, ZynSysPropPageProvider");
  EXPECT_EQ(general(devices::kIdGeneralState), "This device is working properly.");
  // The page's embedded device information names the board.
  EXPECT_EQ(on_ui([] { return label_of(control(find_template_window(kDeviceInfoTemplate, device_page()), 1047)); }),
            "TMQ-6608RX");
}

// The device manager as a screen reader walks it: the device tree's items,
// and a name for everything that takes the focus, on every tab of the properties.
TEST_F(DeviceManagerTest, AScreenReaderFindsTheDevicesAndANameForEveryControl) {
  open_manager();
  std::vector<std::string> lines = tree();
  // Strips the two-space indent, since the accessible item names carry none.
  for (std::string& line : lines) line.erase(0, line.find_first_not_of(' '));
  EXPECT_EQ(on_ui([] { return accessible_tree_items(device_tree()); }), lines);
  // The first board is the one selected when the manager opens.
  EXPECT_EQ(on_ui([] { return accessible_selected_items(device_tree()); }),
            std::vector<std::string>{"TMQ-6608RX,BID#3 (2:5.0)"});
  EXPECT_EQ(on_ui([] { return accessible_name_of(device_tree()); }), "Devices");
  // An empty list means every control that takes the focus has an accessible name.
  EXPECT_EQ(on_ui([] { return unnamed_focusable(manager()); }), std::vector<std::string>{});

  open_properties("TMQ-6608RX,BID#3 (2:5.0)");
  EXPECT_EQ(on_ui([] { return unnamed_focusable(properties()); }), std::vector<std::string>{});
  // Switching to the provider's tab checks its controls too, not only those of the General page.
  show_device_configuration();
  ASSERT_TRUE(ui_eventually([] { return device_page() != nullptr && device_page()->IsShownOnScreen(); }));
  EXPECT_EQ(on_ui([] { return unnamed_focusable(properties()); }), std::vector<std::string>{});
}

TEST_F(DeviceManagerTest, ConfigureStoresADescriptionThatThePageTheTreeAndZynListShow) {
  // Counted before anything opens, so the later checks compare only the change this test causes.
  const std::size_t before = handles_of_this_process();
  open_manager();
  open_properties("TMQ-6608RX,BID#3 (2:5.0)");
  EXPECT_EQ(handles_of_this_process(), before + 1);  // the page holds the board
  show_device_configuration();
  ASSERT_TRUE(ui_eventually([] { return device_page() != nullptr && device_page()->IsShownOnScreen(); }));

  // Configure opens the settings dialog as a separate top-level window, found by its template id.
  click([] { return control(device_page(), kConfigure); });
  ASSERT_TRUE(ui_eventually([] { return settings_dialog() != nullptr && settings_dialog()->IsShownOnScreen(); }));
  on_ui([] {
    auto* box = dynamic_cast<wxTextCtrl*>(control(find_template_window(kDeviceInfoTemplate, settings_dialog()), kDescription));
    if (box == nullptr) throw std::runtime_error("no description box in the dialog");
    // Marked dirty like a typed edit, since the dialog stores only a changed description.
    box->ChangeValue("Bench 7");
    box->MarkDirty();
  });
  click([] { return control(settings_dialog(), 1); });
  // The dialog being gone means its click was handled before the pages are checked.
  ASSERT_TRUE(ui_eventually([] { return settings_dialog() == nullptr; }));
  // The page's embedded device information and the General page both pick up the new description;
  // ui_eventually waits because the values arrive later.
  EXPECT_TRUE(ui_eventually([] {
    return edit_text(control(find_template_window(kDeviceInfoTemplate, device_page()), kDescription)) == "Bench 7";
  }));
  EXPECT_TRUE(ui_eventually([] { return label_of(control(general_page(), devices::kIdGeneralName)) == "Bench 7"; }))
      << on_ui([] { return label_of(control(general_page(), devices::kIdGeneralName)); });

  click([] { return control(properties(), devices::kIdOk); });
  ASSERT_TRUE(ui_eventually([] { return properties() == nullptr; }));
  EXPECT_EQ(handles_of_this_process(), before);  // closing the page closed the board
  EXPECT_TRUE(ui_eventually([] {
    const auto lines = tree_lines(device_tree());
    // The description replaces the model name and BID in the board's tree label, while the
    // location stays.
    return lines.size() == 3 && lines[1] == "  Bench 7 (2:5.0)";
  })) << testing::PrintToString(tree());

  // zyn list is a separate program, so finding "Bench 7" in its output shows that the description
  // was stored outside this process.
  const e2e::ProgramResult list = e2e::run_program(ZYN_PROGRAM, {"list"});
  EXPECT_EQ(list.exit_status, 0) << list.output;
  EXPECT_NE(list.output.find("Bench 7"), std::string::npos) << list.output;
}

// Closing the device manager closes every properties window and its pages;
// while a page's "Configure ..." dialog runs, all that waits for its end.
TEST_F(DeviceManagerTest, ClosingWhileConfigureRunsWaitsForTheDialogsEnd) {
  const std::size_t before = handles_of_this_process();
  open_manager();
  open_properties("TMQ-6608RX,BID#3 (2:5.0)");
  show_device_configuration();
  ASSERT_TRUE(ui_eventually([] { return device_page() != nullptr && device_page()->IsShownOnScreen(); }));
  click([] { return control(device_page(), kConfigure); });
  ASSERT_TRUE(ui_eventually([] { return settings_dialog() != nullptr && settings_dialog()->IsShownOnScreen(); }));

  on_ui([this] { window_->close(); });  // runs inside the dialog's modal loop
  // Right after close, the dialog, the page and the manager all still exist.
  EXPECT_TRUE(on_ui([] { return settings_dialog() != nullptr && device_page() != nullptr && manager() != nullptr; }));

  // Ending the dialog lets the deferred close finish: every window goes, window_ is cleared and
  // the board's handle is released.
  click([] { return control(settings_dialog(), 2); });
  EXPECT_TRUE(ui_eventually([] { return settings_dialog() == nullptr && properties() == nullptr && manager() == nullptr; }));
  EXPECT_EQ(window_, nullptr);
  EXPECT_EQ(handles_of_this_process(), before);
}

// A board stopped while its properties are open: "Configure ..." shows that it
// does not answer instead of pages with values it does not have, and the page
// keeps the values it read while the board ran.
TEST_F(DeviceManagerTest, ConfigureOnAStoppedBoardSaysSoAndShowsNoValues) {
  open_manager();  // the board stores init-on-load 1, its default
  open_properties("TMQ-6608RX,BID#3 (2:5.0)");
  show_device_configuration();
  ASSERT_TRUE(ui_eventually([] { return device_page() != nullptr && device_page()->IsShownOnScreen(); }));
  // Read through the page, which keeps what it read while the board ran.
  const auto location = [] {
    return on_ui([] { return label_of(control(find_template_window(kDeviceInfoTemplate, device_page()), 1053)); });
  };
  const std::string running_location = location();
  EXPECT_FALSE(running_location.empty());

  kernel_host.admin()->stop_board("2:5");
  click([] { return control(device_page(), kConfigure); });
  ASSERT_TRUE(ui_eventually([] { return settings_dialog() != nullptr && settings_dialog()->IsShownOnScreen(); }));
  // The caption marks the stopped board as [Unavailable], and no device-information page is built
  // inside the dialog.
  EXPECT_EQ(on_ui([] { return label_of(settings_dialog()); }), "Kestrano TMQ-6608RX Setting [Unavailable]");
  EXPECT_EQ(on_ui([] { return find_template_window(kDeviceInfoTemplate, settings_dialog()); }), nullptr);
  const std::string state = on_ui([] { return label_of(control(settings_dialog(), 1063)); });
  // The state text names the restart command for device number 0, the board at 2:5.
  EXPECT_NE(state.find("zyn kernel board restart 0"), std::string::npos) << state;
  // The dialog's control 1 is disabled, so nothing can be stored from it.
  EXPECT_FALSE(on_ui([] { return is_enabled(control(settings_dialog(), 1)); }));
  click([] { return control(settings_dialog(), 2); });
  ASSERT_TRUE(ui_eventually([] { return settings_dialog() == nullptr; }));
  EXPECT_EQ(location(), running_location);
  // Control 1087 of the page is still checked, matching the init-on-load value 1 the board stored
  // while it ran.
  EXPECT_TRUE(on_ui([] { return is_checked(control(find_template_window(kDeviceInfoTemplate, device_page()), 1087)); }));
}

TEST_F(DeviceManagerTest, ABoardControlledElsewhereConfiguresReadOnly) {
  HostLibrary host = load_host_library();
  ZynHandle controller = nullptr;
  // This process holds board 0 with control access before the manager opens, so the dialog can
  // only open it read-only.
  ASSERT_EQ(host.slot<ZynResult(int32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_OPEN)(0, ZYN_OPEN_CONTROL, &controller),
            ZYN_RESULT_OK);
  open_manager();
  open_properties("TMQ-6608RX,BID#3 (2:5.0)");
  show_device_configuration();
  ASSERT_TRUE(ui_eventually([] { return device_page() != nullptr && device_page()->IsShownOnScreen(); }));
  click([] { return control(device_page(), kConfigure); });
  ASSERT_TRUE(ui_eventually([] { return settings_dialog() != nullptr && settings_dialog()->IsShownOnScreen(); }));
  EXPECT_EQ(on_ui([] { return label_of(settings_dialog()); }), "Kestrano TMQ-6608RX Setting [ReadOnly]");
  click([] { return control(settings_dialog(), 2); });
  ASSERT_TRUE(ui_eventually([] { return settings_dialog() == nullptr; }));
  // Releases the controller so later tests find the board free.
  host.slot<ZynResult(ZynHandle)>(ZYN_SLOT_DEVICE_CLOSE)(controller);
}

TEST_F(DeviceManagerTest, WithoutAKernelHostTheWindowSaysWhyItShowsNothing) {
  // With the kernel host stopped, the manager has nothing to list.
  ASSERT_EQ(kernel_host.stop(), 0);
  open_manager();
  EXPECT_TRUE(tree().empty());
  EXPECT_NE(message().find("No kernel host answers"), std::string::npos) << message();
  // Properties is disabled because there is no board to open.
  EXPECT_FALSE(on_ui([] { return is_enabled(control(manager(), devices::kIdProperties)); }));
}

TEST(DeviceManagerLabels, ABoardThatIsNotRunningShowsItsState) {
  struct Case {
    const char* state;
    const char* label;
  };
  // Only "started" adds no suffix; each other state appends its own words after the label.
  for (const Case& c : {Case{"started", "Bench (2:5)"}, Case{"failed", "Bench (2:5) - failed to start"},
                        Case{"stopped", "Bench (2:5) - stopped"}, Case{"removed", "Bench (2:5) - removed"}}) {
    devices::BoardView board;
    board.device.instance_id = "PCI\\TMQ-6608RX\\2&5&0";
    board.device.location = "2:5";
    board.device.state = c.state;
    board.description = "Bench";
    EXPECT_EQ(devices::board_label(board), c.label);
  }
}

// The General page's sentence names why a board does not work and a command that works for it.
TEST(DeviceManagerLabels, TheStateSentenceSaysWhyAndWhatToDo) {
  struct Case {
    const char* state;
    const char* start_failure;
    const char* firmware_rejected;
    const char* says;
  };
  // Each case checks a substring, so only the part of the sentence that names the cause and the
  // command is fixed.
  const Case cases[] = {
      {"stopped", "", "", "This device is stopped (`zyn kernel board restart 2:5` starts it again)."},
      {"failed", "did not start: switch number 3 is already used by board 0 at 1:4.0 (status 0xC0000035)", "",
       "This device failed to start: it did not start: switch number 3 is already used by board 0 at 1:4.0"},
      {"started", "", "the image at 0x200000 (version 1.2.0.0, 100 bytes) fails its checksum",
       "at its last cold restart the image in its flash was rejected (the image at 0x200000"},
      {"started", "", "", "This device is working properly."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    user::DeviceInfoData device;
    device.location = "2:5.0";
    device.state = c.state;
    device.start_failure = c.start_failure;
    device.firmware_rejected = c.firmware_rejected;
    // The streamed sentence shows the full text when the substring is missing.
    EXPECT_NE(devices::state_sentence(device).find(c.says), std::string::npos) << devices::state_sentence(device);
  }
}

// The program, as a user starts it.
class ZynDevicesProgram : public ::testing::Test {
 protected:
  // One board is enough: the program is asked for device numbers 0 and 7.
  e2e::KernelHostProcess kernel_host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};
};

TEST_F(ZynDevicesProgram, HelpAnswersAndAnUnknownBoardIsRefused) {
  const e2e::ProgramResult help = e2e::run_program(ZYN_DEVICES_PROGRAM, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("--board"), std::string::npos) << help.output;
  // A number with no board exits 1; text that is not a valid number, or a negative one, is a usage
  // error and exits 2.
  const e2e::ProgramResult unknown = e2e::run_program(ZYN_DEVICES_PROGRAM, {"--board", "7"});
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_NE(unknown.output.find("no board with device number 7"), std::string::npos) << unknown.output;
  for (const char* bad : {"abc", "-1"}) {
    const e2e::ProgramResult usage = e2e::run_program(ZYN_DEVICES_PROGRAM, {"--board", bad});
    EXPECT_EQ(usage.exit_status, 2) << bad << ": " << usage.output;
  }
}

TEST_F(ZynDevicesProgram, BoardOpensItsPropertiesAndEndsWhenTheyClose) {
  const std::string caption = "TMQ-6608RX,BID#3 (2:5.0) Properties";
  // Run asynchronously because the program blocks until its properties window closes.
  auto program = std::async(std::launch::async, [] { return e2e::run_program(ZYN_DEVICES_PROGRAM, {"--board", "0"}); });
  EXPECT_TRUE(e2e::eventually([&] { return !top_level_windows_titled(caption).empty(); }, 60s)) << caption;
  e2e::eventually(
      [&] {
        // Each pass asks every window with the caption to close and then waits up to 1 s for the
        // program to end; eventually repeats this for up to 120 s.
        for (std::uintptr_t window : top_level_windows_titled(caption)) request_close(window);
        return program.wait_for(1s) == std::future_status::ready;
      },
      120s);
  ASSERT_EQ(program.wait_for(60s), std::future_status::ready);
  const e2e::ProgramResult result = program.get();
  EXPECT_EQ(result.exit_status, 0) << result.output;
  // The page it held is released: the kernel host sees no handle of it.
  EXPECT_TRUE(kernel_host.admin()->handles().empty());
}

}  // namespace
}  // namespace zyn::test
