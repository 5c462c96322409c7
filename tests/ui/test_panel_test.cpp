// The test panels as a user meets them, against a simulated board driven from
// the kernel host's stimulus: DI lamps follow the inputs, DO toggles drive the
// outputs, an armed DI event logs its snapshots, counter 0's timer pulse is
// measured on counter 1, control is refused while another process holds it,
// and a board that goes away shows as gone and comes back. The log's CSV form
// and the timer's period on their own.
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include "counter_page.h"
#include "host_library.h"
#include "interrupt_log.h"
#include "interrupt_page.h"
#include "kernel_host_process.h"
#include "lamp_row.h"
#include "support/foreign_window.h"
#include "support/ui_driver.h"
#include "test_panel_ids.h"
#include "test_panel_window.h"

namespace zyn::test {
namespace {

using namespace std::chrono_literals;
namespace panel = devices::panel;

// The bus:slot form of the one simulated board (bus=2, slot=5). `sim` and the admin calls address
// the board this way, while the panel and the library open it as device number 0.
constexpr const char* kBoard = "2:5";
// Each value is passed straight to `wxNotebook::SetSelection`, so this order must match the order
// of the panel's pages.
enum Tab { kDigitalInput, kDigitalOutput, kInterrupts, kCounters };

// Each test gets a fresh kernel host process with one board, because the fixture's members are
// built per test. The members are public so that the cases' lambdas, which take a
// `TestPanelTest&`, can drive the panel.
class TestPanelTest : public ::testing::Test {
 public:  // the cases' tables drive the panel through these
  // Closes the panel only if a test left it open; a test that closed it already finds `window_`
  // null and skips the close.
  void TearDown() override {
    on_ui([this] {
      if (window_ != nullptr) window_->close_panel();
    });
    // `window_` goes back to null only through the close callback passed in `open_panel`. Waiting
    // for that lets the panel finish closing before the fixture's kernel host process is
    // destroyed.
    EXPECT_TRUE(ui_eventually([this] { return window_ == nullptr; }));
  }

  void open_panel() {
    // Receives the reason `open` gives for failing; it is printed when the assertion below fails.
    std::string problem;
    // Opens device number 0. The callback clears `window_` when the panel closes, which is what
    // `TearDown` and the counter test wait for.
    on_ui([&] { window_ = devices::TestPanelWindow::open(0, [this] { window_ = nullptr; }, problem); });
    ASSERT_NE(window_, nullptr) << problem;
    // Waits until the window is mapped, because the simulated mouse can only click controls that
    // are actually on screen.
    ASSERT_TRUE(ui_eventually([this] { return window_->IsShownOnScreen(); }));
  }

  void show_tab(Tab tab) {
    on_ui([&] { get<wxNotebook>(panel::kIdPages).SetSelection(tab); });
    ASSERT_TRUE(ui_eventually([&] { return usable(panel::kIdPages); }));
  }

  // UI thread: the panel's control `id`.
  wxWindow* find(int id) const { return window_ == nullptr ? nullptr : wxWindow::FindWindowById(id, window_); }
  // UI thread: the panel's control `id` as what it is; throws when there is none.
  template <class Control>
  Control& get(int id) const {
    // The cast gives null both when the id is missing and when the control has another type, so
    // the one throw covers both cases.
    auto* found = dynamic_cast<Control*>(find(id));
    if (found == nullptr) throw std::runtime_error("no control " + std::to_string(id));
    return *found;
  }
  // UI thread: whether control `id` is there, shown and enabled.
  bool usable(int id) const {
    // `IsShownOnScreen` is false for controls on a notebook page that is not selected. A control
    // on another tab therefore never becomes usable, and `click_control` times out on it.
    wxWindow* control = find(id);
    return control != nullptr && control->IsShownOnScreen() && control->IsEnabled();
  }
  // Each of these helpers makes its own trip to the UI thread; they mostly supply text for failure
  // messages.
  std::string text(int id) const { return on_ui([&] { return label_of(find(id)); }); }
  bool enabled(int id) const { return on_ui([&] { return is_enabled(find(id)); }); }
  void click_control(int id) {
    // The wait comes first because a click on a control that is hidden or disabled would be lost.
    // After `click` returns, its effects still need a later wait.
    ASSERT_TRUE(ui_eventually([&] { return usable(id); })) << "control " << id;
    click([this, id] { return find(id); });
  }
  // Chooses entry `index` of a choice as a user's pick does: the choice event follows.
  void choose(int id, int index) {
    // `SetSelection` alone sends no `wxEVT_CHOICE`. The event is therefore built and sent through
    // the choice's own handler, so the panel reacts as it would to a user's pick.
    on_ui([&] {
      wxChoice* choice = &get<wxChoice>(id);
      choice->SetSelection(index);
      wxCommandEvent picked(wxEVT_CHOICE, id);
      picked.SetEventObject(choice);
      picked.SetInt(index);
      choice->GetEventHandler()->ProcessEvent(picked);
    });
  }
  void type(int id, const std::string& value) {
    // `ChangeValue` sends no `wxEVT_TEXT`; the panel sees the new text only when it reads the
    // field.
    on_ui([&] { get<wxTextCtrl>(id).ChangeValue(value); });
  }
  int choice_index(int id, const std::string& entry) const {
    // `FindString` returns `wxNOT_FOUND` (-1) when no entry has this text; callers assert the
    // index is 0 or more.
    return on_ui([&] { return get<wxChoice>(id).FindString(entry); });
  }
  std::string sim(const std::string& verb, const std::string& arguments) {
    // For example, `sim("di", "1 60")` sends "di 2:5 1 60" and returns the admin's reply text.
    return kernel_host.admin()->command(verb + " " + kBoard + " " + arguments);
  }
  // Counts the logged records; it is used for failure messages.
  std::size_t log_rows() const { return on_ui([this] { return window_->interrupts().records().size(); }); }

  // Same board as `kBoard`: switch 3, bus 2, slot 5.
  e2e::KernelHostProcess kernel_host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};
  devices::TestPanelWindow* window_ = nullptr;
};

TEST_F(TestPanelTest, DiLampsAndValuesFollowTheInputsWithTheInversionMaskApplied) {
  // The mask is set through the library, as a host sets it, before the panel takes control.
  HostLibrary host = load_host_library();
  // The library's handle is closed again before the panel opens, so the panel can still take
  // control afterwards.
  ZynHandle device = nullptr;
  ZynHandle dio = nullptr;
  ASSERT_EQ(host.slot<decltype(ZynDeviceOpen)>(ZYN_SLOT_DEVICE_OPEN)(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK);
  ASSERT_EQ(host.slot<decltype(ZynDeviceGetFuncHandle)>(ZYN_SLOT_DEVICE_GET_FUNC_HANDLE)(device, ZYN_KIND_DIO, 0, &dio),
            ZYN_RESULT_OK);
  // One byte per DI port: port 0 is left as it reads, and port 1 is inverted bit by bit.
  const std::uint8_t mask[2] = {0x00, 0xFF};
  ASSERT_EQ(host.slot<decltype(ZynPropertyWrite)>(ZYN_SLOT_PROPERTY_WRITE)(dio, ZYN_PROP_DI_INVERSE_PORTS, 2, mask, 1),
            ZYN_RESULT_OK);
  ASSERT_EQ(host.slot<decltype(ZynDeviceClose)>(ZYN_SLOT_DEVICE_CLOSE)(device), ZYN_RESULT_OK);

  open_panel();
  show_tab(kDigitalInput);
  struct Case {
    unsigned port0, port1;
    const char *shown0, *shown1;
  };
  // Port 1 is shown through the mask: 0x81 ^ 0xFF = 0x7E and 0xFF ^ 0xFF = 0x00. Port 0's mask is
  // 0x00, so its values pass through unchanged.
  for (const Case& c : {Case{0x3C, 0x81, "0x3C", "0x7E"}, Case{0x01, 0xFF, "0x01", "0x00"}}) {
    // The port value is sent in decimal, so 0x3C becomes "60".
    sim("di", "0 " + std::to_string(c.port0));
    sim("di", "1 " + std::to_string(c.port1));
    EXPECT_TRUE(ui_eventually([&] {
      return label_of(find(panel::id_di_value(0))) == c.shown0 && label_of(find(panel::id_di_value(1))) == c.shown1;
    })) << text(panel::id_di_value(0)) << " " << text(panel::id_di_value(1));
    const auto lamps = [&](int port) {
      return on_ui([&] { return get<devices::LampRow>(panel::id_di_lamps(port)).value(); });
    };
    // Parses the expected label back from hex, so the lamps must show the inverted value, exactly
    // as the label does.
    EXPECT_EQ(lamps(0), std::optional<std::uint8_t>(static_cast<std::uint8_t>(std::stoul(c.shown0, nullptr, 16))));
    EXPECT_EQ(lamps(1), std::optional<std::uint8_t>(static_cast<std::uint8_t>(std::stoul(c.shown1, nullptr, 16))));
  }
}

TEST_F(TestPanelTest, DoTogglesDriveTheOutputsAndAllOffClearsThem) {
  open_panel();
  show_tab(kDigitalOutput);
  // Bit 1 alone gives 0x02; adding bit 7 below gives 0x82. Clicking bit 1 again clears it and
  // leaves 0x80.
  click_control(panel::id_do_bit(0, 1));
  EXPECT_TRUE(e2e::eventually([&] { return kernel_host.admin()->do_output(kBoard, 0) == 0x02; }));
  click_control(panel::id_do_bit(0, 7));
  EXPECT_TRUE(e2e::eventually([&] { return kernel_host.admin()->do_output(kBoard, 0) == 0x82; }));
  EXPECT_TRUE(ui_eventually([&] { return label_of(find(panel::id_do_read_back(0))) == "Read back 0x82"; }))
      << text(panel::id_do_read_back(0));
  click_control(panel::id_do_bit(0, 1));
  EXPECT_TRUE(e2e::eventually([&] { return kernel_host.admin()->do_output(kBoard, 0) == 0x80; }));
  click_control(panel::kIdAllOff);
  EXPECT_TRUE(e2e::eventually([&] { return kernel_host.admin()->do_output(kBoard, 0) == 0x00; }));
  // "All off" must clear the toggles themselves as well as the port, so bit 7 is checked to be
  // unchecked.
  EXPECT_TRUE(ui_eventually([&] {
    return !is_checked(find(panel::id_do_bit(0, 7))) && label_of(find(panel::id_do_read_back(0))) == "Read back 0x00";
  }));
}

TEST_F(TestPanelTest, ControlHeldElsewhereGreysTheOutputsAndIsRefusedUntilItsOwnerLetsGo) {
  HostLibrary host = load_host_library();
  ZynHandle owner = nullptr;
  // This handle holds control of board 0 for most of the test, so the panel opens without it.
  ASSERT_EQ(host.slot<decltype(ZynDeviceOpen)>(ZYN_SLOT_DEVICE_OPEN)(0, ZYN_OPEN_CONTROL, &owner), ZYN_RESULT_OK);
  open_panel();
  show_tab(kDigitalOutput);
  EXPECT_FALSE(on_ui([this] { return window_->has_control(); }));
  EXPECT_FALSE(enabled(panel::id_do_bit(0, 0)));
  EXPECT_FALSE(enabled(panel::kIdAllOff));
  EXPECT_NE(text(panel::kIdDoReason).find("Another process controls Board 0"), std::string::npos)
      << text(panel::kIdDoReason);
  // Reading goes on without control.
  show_tab(kDigitalInput);
  // 90 is 0x5A. Input values still reach the panel while it lacks control.
  sim("di", "0 90");
  EXPECT_TRUE(ui_eventually([&] { return label_of(find(panel::id_di_value(0))) == "0x5A"; }));
  show_tab(kDigitalOutput);

  // Asking for control while the owner still holds it must be refused, and the outputs must stay
  // grey.
  click_control(panel::kIdTakeControl);
  EXPECT_TRUE(ui_eventually([&] { return label_of(find(panel::kIdAccessState)).starts_with("Control refused"); }))
      << text(panel::kIdAccessState);
  EXPECT_FALSE(enabled(panel::id_do_bit(0, 0)));

  // Once the owner closes its handle, the same button succeeds and the reason text empties.
  ASSERT_EQ(host.slot<decltype(ZynDeviceClose)>(ZYN_SLOT_DEVICE_CLOSE)(owner), ZYN_RESULT_OK);
  click_control(panel::kIdTakeControl);
  EXPECT_TRUE(ui_eventually([&] { return window_->has_control() && is_enabled(find(panel::id_do_bit(0, 0))); }));
  EXPECT_EQ(text(panel::kIdDoReason), "");
  // Bit 3 alone gives 0x08.
  click_control(panel::id_do_bit(0, 3));
  EXPECT_TRUE(e2e::eventually([&] { return kernel_host.admin()->do_output(kBoard, 0) == 0x08; }));
}

TEST_F(TestPanelTest, EachArmedEventLogsItsWakeUpsWithTheSnapshotAndIsSavedAsCsv) {
  // `event` is both the choice entry's text and the `event` field of the record it logs.
  // `settings` fills the fields after the choice is made, and `raise` makes the board fire the
  // event.
  struct Case {
    const char* event;
    std::function<void(TestPanelTest&)> settings;
    std::function<void(TestPanelTest&)> raise;
  };
  // Status change watches the mask 0x08, so setting port 0 bit 3 fires it. Pattern match watches
  // every bit of port 1 for 0x3C, and "di 1 60" writes exactly 0x3C.
  const Case cases[] = {
      {"DI interrupt, channel 0 (port 0 bit 0)", [](TestPanelTest&) {},
       [](TestPanelTest& t) { t.sim("pulse-di", "0 0 1"); }},
      {"Status change, port 0", [](TestPanelTest& t) { t.type(panel::kIdBits, "0x08"); },
       [](TestPanelTest& t) { t.sim("di-bit", "0 3 1"); }},
      {"Pattern match, port 1",
       [](TestPanelTest& t) {
         t.type(panel::kIdBits, "FF");
         t.type(panel::kIdPattern, "3C");
       },
       [](TestPanelTest& t) { t.sim("di", "1 60"); }},
  };
  open_panel();
  show_tab(kInterrupts);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Both ports start each case at 0, so a status change or pattern match happens only through
    // `raise`.
    sim("di", "0 0");
    sim("di", "1 0");
    // Clearing the log first means a count of exactly one can only be this case's row.
    click_control(panel::kIdClearLog);
    ASSERT_TRUE(ui_eventually([&] { return window_->interrupts().records().empty(); }));
    const int index = choice_index(panel::kIdEvent, c.event);
    ASSERT_GE(index, 0);
    choose(panel::kIdEvent, index);
    c.settings(*this);
    click_control(panel::kIdArm);
    ASSERT_TRUE(ui_eventually([&] { return label_of(find(panel::kIdInterruptState)).starts_with("Armed"); }))
        << text(panel::kIdInterruptState);
    c.raise(*this);
    // Exactly one row is required, but its occurrences count may be above one.
    ASSERT_TRUE(ui_eventually([&] { return window_->interrupts().records().size() == 1; })) << log_rows();
    const devices::InterruptRecord record = on_ui([&] { return window_->interrupts().records().front(); });
    EXPECT_EQ(record.event, c.event);
    EXPECT_GE(record.occurrences, 1u);
    // The snapshot holds both DI ports as the board had them at the event.
    ASSERT_EQ(record.snapshot.size(), 2u);
    // The ports do not change again after `raise`, so what the board reads now equals the snapshot
    // taken at the event.
    EXPECT_EQ(record.snapshot[0], std::stoul(sim("read-di", "0")));
    EXPECT_EQ(record.snapshot[1], std::stoul(sim("read-di", "1")));
    EXPECT_EQ(on_ui([&] { return get<wxListCtrl>(panel::kIdLog).GetItemCount(); }), 1);

    // The file goes in the kernel host's state directory.
    const std::filesystem::path csv = kernel_host.state_directory() / "interrupts.csv";
    ASSERT_TRUE(on_ui([&] { return window_->interrupts().save_log(csv.string()); }));
    // The file is read in binary so the CRLF line ends are compared byte for byte with
    // `interrupt_log_csv`.
    std::ifstream file(csv, std::ios::binary);
    std::stringstream saved;
    saved << file.rdbuf();
    EXPECT_EQ(saved.str(), devices::interrupt_log_csv({record}));
    // The same button toggles. Waiting for "Not armed." makes each later case start disarmed.
    click_control(panel::kIdArm);  // disarms
    ASSERT_TRUE(ui_eventually([&] { return label_of(find(panel::kIdInterruptState)) == "Not armed."; }));
  }
}

TEST_F(TestPanelTest, CounterZerosTimerPulseIsMeasuredOnCounterOneAndStopsWithThePanel) {
  // Connects counter 0's output to counter 1's input on the simulated board, so counter 1 can
  // measure counter 0's pulse.
  sim("wire", "0 1");
  open_panel();
  show_tab(kCounters);
  const auto id = [](int channel, int offset) { return panel::id_counter(channel, offset); };
  // The entry index is the enum's value, so the choice must list counter functions in
  // `CounterFunction` order.
  choose(id(0, panel::kCounterFunction), static_cast<int>(devices::CounterFunction::TimerPulse));
  type(id(0, panel::kCounterHz), "1000");
  click_control(id(0, panel::kCounterStart));
  choose(id(1, panel::kCounterFunction), static_cast<int>(devices::CounterFunction::Frequency));
  click_control(id(1, panel::kCounterStart));
  EXPECT_TRUE(ui_eventually([&] {
    const std::string reading = label_of(find(id(1, panel::kCounterReading)));
    // `atof` reads the leading number of a reading such as "1000.0 Hz"; anything within 10 Hz of
    // 1000 passes.
    return reading.ends_with(" Hz") && std::abs(std::atof(reading.c_str()) - 1000.0) < 10.0;
  }, 60s)) << text(id(0, panel::kCounterReading)) << " | " << text(id(1, panel::kCounterReading));
  // While counter 1 runs, only Stop may be pressed.
  EXPECT_TRUE(enabled(id(1, panel::kCounterStop)));
  EXPECT_FALSE(enabled(id(1, panel::kCounterStart)));

  // Leaving the panel stops both counters and gives control back: a host may
  // start counter 1 at once.
  on_ui([this] { window_->close_panel(); });
  // `window_` is null from here on, so `TearDown` has nothing left to close.
  ASSERT_TRUE(ui_eventually([this] { return window_ == nullptr; }));
  HostLibrary host = load_host_library();
  ZynHandle device = nullptr;
  ZynHandle counter = nullptr;
  ASSERT_EQ(host.slot<decltype(ZynDeviceOpen)>(ZYN_SLOT_DEVICE_OPEN)(0, ZYN_OPEN_CONTROL, &device), ZYN_RESULT_OK);
  ASSERT_EQ(host.slot<decltype(ZynDeviceGetFuncHandle)>(ZYN_SLOT_DEVICE_GET_FUNC_HANDLE)(device, ZYN_KIND_COUNTER, 0,
                                                                                         &counter),
            ZYN_RESULT_OK);
  // Starting counter 0 through a host must succeed, which shows that the panel gave control back
  // and stopped the counter.
  EXPECT_EQ(host.slot<decltype(ZynEventCountStart)>(ZYN_SLOT_EVENT_COUNT_START)(counter, 1, 1), ZYN_RESULT_OK);
  host.slot<decltype(ZynDeviceClose)>(ZYN_SLOT_DEVICE_CLOSE)(device);
}

TEST_F(TestPanelTest, ABoardThatGoesAwayShowsAsGoneAndThePanelRecoversWhenItIsBack) {
  open_panel();
  show_tab(kDigitalInput);
  // `kBoard` is stopped under the running panel; its DI value is then expected to show "----".
  kernel_host.admin()->stop_board(kBoard);
  EXPECT_TRUE(ui_eventually([&] { return label_of(find(panel::kIdBoardState)).find("is gone") != std::string::npos; }))
      << text(panel::kIdBoardState);
  EXPECT_FALSE(enabled(panel::kIdPages));
  EXPECT_EQ(text(panel::id_di_value(0)), "----");

  // Recovery is expected within 60 s. The panel must take control again by itself, and 165 (0xA5)
  // must show on port 1.
  kernel_host.admin()->restart_board(kBoard);
  EXPECT_TRUE(ui_eventually([&] { return label_of(find(panel::kIdBoardState)).starts_with("Board 0: 2 DI ports"); },
                            60s))
      << text(panel::kIdBoardState);
  EXPECT_TRUE(on_ui([this] { return window_->has_control(); }));
  sim("di", "1 165");
  EXPECT_TRUE(ui_eventually([&] { return label_of(find(panel::id_di_value(1))) == "0xA5"; }));
}

TEST_F(TestPanelTest, AKernelHostThatStopsLeavesAClearStateNotAFrozenWindow) {
  open_panel();
  // The kernel host must exit with status 0. The panel must then report the board as gone and grey
  // "Take control", rather than hang.
  ASSERT_EQ(kernel_host.stop(), 0);
  EXPECT_TRUE(ui_eventually([&] { return label_of(find(panel::kIdBoardState)).find("is gone") != std::string::npos; }))
      << text(panel::kIdBoardState);
  EXPECT_FALSE(enabled(panel::kIdTakeControl));
}

TEST_F(TestPanelTest, AScreenReaderFindsANameForEveryControlOnEveryPanel) {
  open_panel();
  // Every tab is shown in turn before it is checked; each failing entry reads as "role path".
  for (const Tab tab : {kDigitalInput, kDigitalOutput, kInterrupts, kCounters}) {
    show_tab(tab);
    EXPECT_EQ(on_ui([this] { return unnamed_focusable(window_); }), std::vector<std::string>{}) << "tab " << tab;
  }
  EXPECT_EQ(on_ui([this] { return accessible_name_of(find(panel::id_do_bit(0, 7))); }), "DO port 0 bit 7");
}

// A field with a comma is quoted, embedded quotes are doubled, an empty snapshot gives an empty
// field, and snapshot bytes are written as space-separated hex.
TEST(InterruptLogCsv, FieldsWithCommasOrQuotesAreQuotedAndLinesEndInCrLf) {
  const std::vector<devices::InterruptRecord> records{
      {"10:00:00.001", "DI interrupt, channel 0 (port 0 bit 0)", 12, {0x3C, 0x81}, 1},
      {"10:00:00.050", "a \"quoted\" name", 300, {}, 4},
  };
  EXPECT_EQ(devices::interrupt_log_csv(records),
            "time,event,event id,snapshot,occurrences\r\n"
            "10:00:00.001,\"DI interrupt, channel 0 (port 0 bit 0)\",12,0x3C 0x81,1\r\n"
            "10:00:00.050,\"a \"\"quoted\"\" name\",300,,4\r\n");
  // An empty log still gets the header line.
  EXPECT_EQ(devices::interrupt_log_csv({}), "time,event,event id,snapshot,occurrences\r\n");
}

TEST(TimerPeriod, FrequenciesTurnIntoTicksOf25NsWithinTheTimersRange) {
  struct Case {
    double hz;
    std::uint32_t ticks;
  };
  // Worked cases: 1 kHz gives 1 ms / 25 ns = 40000 ticks; 20 MHz gives 50 ns = 2 ticks; 0.01 Hz
  // gives 4000000000, which still fits in 32 bits. 30 MHz would be 1.33 ticks and 0.005 Hz would
  // be 8e9 ticks; both yield 0, as do zero, negative, NaN and infinite frequencies.
  for (const Case& c : {Case{1000, 40000}, Case{20e6, 2}, Case{0.01, 4000000000u}, Case{30e6, 0}, Case{0.005, 0},
                        Case{0, 0}, Case{-5, 0}, Case{NAN, 0}, Case{INFINITY, 0}}) {
    EXPECT_EQ(devices::timer_period_ticks(c.hz), c.ticks) << c.hz;
  }
}

// The program, as a user starts it: zyn panel BOARD.
class ZynPanelProgram : public ::testing::Test {
 protected:
  e2e::KernelHostProcess kernel_host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};
};

TEST_F(ZynPanelProgram, PanelOpensTheBoardsPanelsAndGivesControlBackWhenTheyClose) {
  const std::string caption = "Board 0 Test Panels";
  // The program runs on another thread because it blocks until its window closes.
  auto program = std::async(std::launch::async, [] { return e2e::run_program(ZYN_PROGRAM, {"panel", "2:5"}); });
  EXPECT_TRUE(e2e::eventually([&] { return !top_level_windows_titled(caption).empty(); }, 60s)) << caption;
  // While its window is up, the program holds a handle on the kernel host.
  EXPECT_TRUE(e2e::eventually([&] { return !kernel_host.admin()->handles().empty(); }));
  // Close requests are repeated until the program ends, because a request can arrive before the
  // window is ready. This wait's result is ignored; the assertion below decides.
  e2e::eventually(
      [&] {
        for (std::uintptr_t window : top_level_windows_titled(caption)) request_close(window);
        return program.wait_for(1s) == std::future_status::ready;
      },
      120s);
  ASSERT_EQ(program.wait_for(60s), std::future_status::ready);
  const e2e::ProgramResult result = program.get();
  EXPECT_EQ(result.exit_status, 0) << result.output;
  // No handle may remain once the program has exited.
  EXPECT_TRUE(kernel_host.admin()->handles().empty());

  // "7" names no board here; the program must exit with 1 and name it in its output.
  const e2e::ProgramResult unknown = e2e::run_program(ZYN_PROGRAM, {"panel", "7"});
  EXPECT_EQ(unknown.exit_status, 1) << unknown.output;
  EXPECT_NE(unknown.output.find("7"), std::string::npos) << unknown.output;
}

}  // namespace
}  // namespace zyn::test
