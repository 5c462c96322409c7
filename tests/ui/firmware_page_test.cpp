// The firmware update page as a user drives it: Load with the file dialog and
// the checks' messages, Download with its progress on a worker thread, and a
// dialog that will not close while the transfer runs.
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <future>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "common/firmware_package.h"
#include "support/dialog_fixture.h"
#include "support/foreign_window.h"

namespace zyn::test {
namespace {

constexpr int kPage = 114;
constexpr int kProgress = 1095;
constexpr int kPath = 1096;
constexpr int kLoad = 1097;
constexpr int kFileVersion = 1098;
constexpr int kDeviceVersion = 1099;
constexpr int kPercentage = 1100;
constexpr int kDownload = 1101;

// Answers the open-file dialog: picks `path`, or cancels when there is none.
class FileDialogAnswer {
 public:
  explicit FileDialogAnswer(std::optional<std::string> path) : hook_(std::move(path)) {
    on_ui([this] { hook_.Register(); });
  }
  ~FileDialogAnswer() {
    on_ui([this] { hook_.Unregister(); });
  }
  FileDialogAnswer(const FileDialogAnswer&) = delete;
  FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;
  int shown() const { return hook_.shown; }
  std::string wildcard() const {
    std::lock_guard lock(hook_.mutex);
    return hook_.wildcard;
  }

 private:
  struct Hook final : wxModalDialogHook {
    explicit Hook(std::optional<std::string> picked) : path(std::move(picked)) {}
    int Enter(wxDialog* dialog) override {
      auto* files = dynamic_cast<wxFileDialog*>(dialog);
      if (files == nullptr) return wxID_NONE;
      {
        std::lock_guard lock(mutex);
        wildcard = files->GetWildcard().utf8_string();
      }
      ++shown;
      if (!path) return wxID_CANCEL;
      files->SetPath(wxString::FromUTF8(path->c_str()));
      // The toolkit's file chooser takes the path once it has read the folder.
      for (int i = 0; i < 1000 && files->GetPath().empty(); ++i) {
        while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
        }
        wxMilliSleep(5);
      }
      return wxID_OK;
    }
    void Exit(wxDialog*) override {}
    std::optional<std::string> path;
    std::atomic<int> shown{0};
    mutable std::mutex mutex;
    std::string wildcard;
  } hook_;
};

class FirmwarePageTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    open_modeless();
    select("Update Firmware");
    ASSERT_TRUE(ui_eventually([] { return page_window(kPage) != nullptr; }));
  }

  // A whole firmware package, or the first `keep` bytes of one.
  std::string firmware_file(const std::string& name, const std::string& version, std::size_t body_bytes,
                            std::size_t keep = SIZE_MAX) {
    auto bytes = firmware::make_package("TMQ-6608", version, firmware::version_number(version).value(),
                                        std::vector<std::uint8_t>(body_bytes, 0xA5));
    bytes.resize(std::min(keep, bytes.size()));
    const auto path = kernel_host.state_directory() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  static std::string text_of(int id) {
    return on_ui([id]() -> std::string {
      wxWindow* window = page_control(kPage, id);
      if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) return edit->GetValue().utf8_string();
      return label_of(window);
    });
  }
  bool download_enabled() { return on_ui([] { return is_enabled(page_control(kPage, kDownload)); }); }
  // Returns the filters the file dialog offered.
  std::string load(const std::optional<std::string>& path) {
    FileDialogAnswer answer(path);
    click([] { return page_control(kPage, kLoad); });
    EXPECT_TRUE(ui_eventually([&] { return answer.shown() == 1; }));
    return answer.wildcard();
  }
};

// What the process writes to stderr while it lives (file descriptor 2 goes to a file).
class StderrCapture {
 public:
  explicit StderrCapture(std::filesystem::path file) : file_(std::move(file)) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int capture = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(capture, STDERR_FILENO);
    ::close(capture);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Gives stderr back and returns what was written meanwhile.
  std::string text() {
    restore();
    std::ifstream in(file_);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path file_;
  int saved_ = -1;
};

// Shows the open-file dialog as a user sees it (no answer from a hook) and
// keeps it until the test closes it.
struct ShownFileDialog final : wxModalDialogHook {
  ShownFileDialog() {
    on_ui([this] { Register(); });
  }
  ~ShownFileDialog() override {
    on_ui([this] { Unregister(); });
  }
  int Enter(wxDialog* dialog) override {
    if (dynamic_cast<wxFileDialog*>(dialog) != nullptr) shown = dialog;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}
  std::atomic<wxDialog*> shown{nullptr};
};

// Without a session bus the toolkit's settings store (dconf) cannot be reached:
// the file picker must not flood stderr with its warnings about it.
TEST_F(FirmwarePageTest, WithoutASessionBusThePickerWritesNoWarnings) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) GTEST_SKIP() << "this process has a session bus";
  MessageBoxAnswers answers(wxID_OK);
  StderrCapture captured(kernel_host.state_directory() / "stderr.txt");
  {
    ShownFileDialog picker;
    click([] { return page_control(kPage, kLoad); });
    ASSERT_TRUE(ui_eventually([&] { return picker.shown != nullptr && picker.shown.load()->IsShownOnScreen(); }));
    // Long enough for the picker to read its folder and its settings.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    on_ui([&] { picker.shown.load()->EndModal(wxID_CANCEL); });
    ASSERT_TRUE(ui_eventually([&] { return answers.messages().size() == 1; }));
  }
  const std::string written = captured.text();
  EXPECT_EQ(written.find("dconf"), std::string::npos) << written;
  EXPECT_EQ(written.find("WARNING"), std::string::npos) << written;
}

TEST_F(FirmwarePageTest, OpensWithTheBoardsVersionAndNothingToDownload) {
  EXPECT_EQ(text_of(kDeviceVersion), "1.0.3.0");
  EXPECT_EQ(text_of(kFileVersion), "Unknown");
  EXPECT_EQ(text_of(kPath), "pcie****_v****.bin");
  EXPECT_EQ(text_of(kPercentage), "0%");
  EXPECT_FALSE(download_enabled());
  EXPECT_TRUE(on_ui([] { return !page_control(kPage, kPath)->IsEnabled() ||
                                 !static_cast<wxTextCtrl*>(page_control(kPage, kPath))->IsEditable(); }));
}

TEST_F(FirmwarePageTest, CancellingTheFileDialogFailsTheLoad) {
  MessageBoxAnswers answers(wxID_OK);
  load(std::nullopt);
  ASSERT_TRUE(ui_eventually([&] { return answers.messages().size() == 1; }));
  EXPECT_EQ(answers.messages()[0].text, "Fail to Load file ! ");
  EXPECT_EQ(answers.messages()[0].caption, "");
  EXPECT_EQ(text_of(kPath), "pcie****_v****.bin");
  EXPECT_EQ(text_of(kPercentage), "0 %");
  EXPECT_FALSE(download_enabled());
}

TEST_F(FirmwarePageTest, LoadEnablesDownloadOnlyForAFileThatPassed) {
  struct Case {
    const char* name;
    std::string file;
    int answer;  // to the not-newer question
    const char* message;  // "" for none
    const char* caption;
    bool enabled;
  };
  const auto short_path = kernel_host.state_directory() / "short.bin";
  std::ofstream(short_path, std::ios::binary) << std::string(63, '\0');
  const Case cases[] = {
      {"newer", firmware_file("newer.bin", "1.1.0.0", 10), wxID_YES, "", "", true},
      {"same, answered No", firmware_file("same.bin", "1.0.3.0", 10), wxID_NO,
       "The loaded firmware is not newer than the existing one, Continue?", "Warning", false},
      {"same, answered Yes", firmware_file("same.bin", "1.0.3.0", 10), wxID_YES,
       "The loaded firmware is not newer than the existing one, Continue?", "Warning", true},
      {"other hardware", firmware_file("other.bin", "2.0.0.0", 10), wxID_YES,
       "This Firmware version is not compatible with the version of the hardware", "Error", false},
      {"63 bytes", short_path.string(), wxID_YES, "This Firmware is not for the Device.", "Error", false},
      {"cut short", firmware_file("cut.bin", "1.1.0.0", 100, 64 + 16 + 60), wxID_YES,
       "The file is cut short: its image has 60 of its 100 bytes.", "Error", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoxAnswers answers(c.answer);
    load(c.file);
    ASSERT_TRUE(ui_eventually([&] { return text_of(kPath) == c.file; })) << text_of(kPath);
    if (std::string(c.message).empty()) {
      ASSERT_TRUE(ui_eventually([&] { return download_enabled() == c.enabled; }));
      EXPECT_TRUE(answers.messages().empty());
    } else {
      ASSERT_TRUE(ui_eventually([&] { return !answers.messages().empty(); }));
      EXPECT_EQ(answers.messages()[0].text, c.message);
      EXPECT_EQ(answers.messages()[0].caption, c.caption);
      EXPECT_TRUE(answers.messages()[0].icon) << "a warning or an error shows its icon";
      if (std::string(c.caption) == "Warning") {
        EXPECT_EQ(answers.messages()[0].default_button, "No");
      }
      ASSERT_TRUE(ui_eventually([&] { return download_enabled() == c.enabled; }));
    }
  }
}

// The file `zyn firmware pack` writes, as the README makes it, is listed at
// first (with the .bin files the page's texts name) and passes the checks.
TEST_F(FirmwarePageTest, ThePickerListsPackedFirmwareAndLoadTakesIt) {
  const auto payload = kernel_host.state_directory() / "fw.bin";
  std::ofstream(payload, std::ios::binary) << std::string(4096, '\x5A');
  const auto packed = kernel_host.state_directory() / "fw.zfw";
  const e2e::ProgramResult made = e2e::run_program(
      ZYN_PROGRAM, {"firmware", "pack", payload.string(), "--model", "6608", "--version", "1.2.0.0", "-o", packed.string()});
  ASSERT_EQ(made.exit_status, 0) << made.output;
  MessageBoxAnswers answers(wxID_OK);
  const std::string filters = load(packed.string());
  EXPECT_EQ(filters.rfind("Firmware files (*.bin, *.zfw)|*.bin;*.zfw|", 0), 0u) << filters;
  EXPECT_NE(filters.find("|*.bin files (*.bin)|*.bin|"), std::string::npos) << filters;
  ASSERT_TRUE(ui_eventually([&] { return text_of(kPath) == packed.string(); }));
  EXPECT_TRUE(ui_eventually([&] { return download_enabled(); }));
  EXPECT_EQ(text_of(kFileVersion), "1.2.0.0");
  EXPECT_TRUE(answers.messages().empty());
}

TEST_F(FirmwarePageTest, DownloadShowsProgressRefusesToCloseAndSucceeds) {
  const std::string file = firmware_file("big.bin", "1.9.0.0", 0x1F0000);  // 497 blocks
  {
    MessageBoxAnswers none(wxID_OK);
    load(file);
    ASSERT_TRUE(ui_eventually([&] { return download_enabled(); }));
  }
  MessageBoxAnswers answers(wxID_OK);
  click([] { return page_control(kPage, kDownload); });
  ASSERT_TRUE(ui_eventually([] { return !is_enabled(page_control(kPage, kLoad)); }));
  // Escape, pressed while the focus was on Download, stands for Cancel: it explains why the dialog stays.
  on_ui([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
  ASSERT_TRUE(ui_eventually([&] { return !answers.messages().empty(); }));
  EXPECT_NE(answers.messages()[0].text.find("A firmware download is running"), std::string::npos);
  EXPECT_TRUE(answers.messages()[0].icon);
  click_dialog(2);
  ASSERT_TRUE(ui_eventually([&] { return answers.messages().size() >= 2; }, std::chrono::minutes(4)));
  EXPECT_EQ(answers.messages()[1].text, answers.messages()[0].text);
  EXPECT_TRUE(on_ui([] { return dialog_window() != nullptr; }));

  ASSERT_TRUE(ui_eventually([&] { return answers.messages().size() == 3; }, std::chrono::minutes(4)));
  EXPECT_EQ(answers.messages()[2].text, "Download OK. Firmware will be loaded after cold reset.");
  EXPECT_EQ(answers.messages()[2].caption, "Success");
  EXPECT_TRUE(answers.messages()[2].icon);
  EXPECT_EQ(text_of(kPercentage), "100%");
  EXPECT_TRUE(on_ui([] {
    auto* gauge = static_cast<wxGauge*>(page_control(kPage, kProgress));
    return gauge->GetRange() == 497 && gauge->GetValue() == 497;
  }));
  EXPECT_TRUE(download_enabled());
  click_dialog(2);
  EXPECT_TRUE(dialog_gone());
}

// The threads of this process.
std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A host destroys its window, and with it the embedded form, while the board
// stays busy with a block: its UI thread answers at once, the form is gone, and
// the transfer ends by itself once the board finishes the block.
TEST_F(SettingsDialogTest, AHostThatDestroysTheFormDuringADownloadGetsItsUiThreadBack) {
  using namespace std::chrono_literals;
  const auto payload = kernel_host.state_directory() / "fw.bin";
  std::ofstream(payload, std::ios::binary) << std::string(3 * 4096, '\x5A');
  const auto packed = kernel_host.state_directory() / "fw.zfw";
  ASSERT_EQ(e2e::run_program(ZYN_PROGRAM, {"firmware", "pack", payload.string(), "--model", "6608", "--version",
                                           "1.2.0.0", "-o", packed.string()})
                .exit_status,
            0);
  ForeignWindow parent(1000, 800);
  const ZynRect rect{20, 10, 920, 710};
  ZynWindow window = 0;
  ASSERT_EQ(show(device, parent.id(), &rect, 0, 0, &window), ZYN_RESULT_OK);
  ASSERT_TRUE(ui_eventually([] {
    wxWindow* categories = tree();
    return categories != nullptr && categories->IsShownOnScreen();
  }));
  select("Update Firmware");
  ASSERT_TRUE(ui_eventually([] { return page_window(kPage) != nullptr; }));
  {
    MessageBoxAnswers none(wxID_OK);
    FileDialogAnswer answer(packed.string());
    // Pressed as a switch device presses it (a click may not reach a form inside another program's window).
    on_ui([] { do_accessible_action(page_control(kPage, kLoad)); });
    ASSERT_TRUE(ui_eventually([] { return is_enabled(page_control(kPage, kDownload)); }))
        << answer.shown() << " " << on_ui([]() -> std::string {
             auto* edit = dynamic_cast<wxTextCtrl*>(page_control(kPage, kPath));
             return edit == nullptr ? std::string("(none)") : edit->GetValue().utf8_string();
           }) << " " << testing::PrintToString(none.messages().size())
        << (none.messages().empty() ? std::string() : none.messages()[0].text);
  }
  const std::size_t threads_before = thread_count();
  ASSERT_EQ(e2e::run_program(ZYN_PROGRAM, {"sim", "fault", "0", "flash-never-ready"}).exit_status, 0);
  on_ui([] { do_accessible_action(page_control(kPage, kDownload)); });
  ASSERT_TRUE(ui_eventually([] { return !is_enabled(page_control(kPage, kLoad)); }));

  parent.destroy();
  auto gone = std::async(std::launch::async, [] {
    return ui_eventually([] { return find_template_window(kEmbeddedTemplate) == nullptr; });
  });
  ASSERT_EQ(gone.wait_for(120s), std::future_status::ready) << "the UI thread does not answer";
  EXPECT_TRUE(gone.get());

  ASSERT_EQ(e2e::run_program(ZYN_PROGRAM, {"sim", "clear-faults", "0"}).exit_status, 0);
  EXPECT_TRUE(e2e::eventually([&] { return thread_count() <= threads_before; }, 120s)) << "the transfer goes on";
}

}  // namespace
}  // namespace zyn::test
