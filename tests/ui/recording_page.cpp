/*
 * Supplies settings pages that only log each call the dialog frame makes, so tests can check which
 * calls reached which slot and in what order. Every RecordingPage writes "<call> <slot>[
 * <detail>]" into the one process-wide PageLog. The log's mutex lets pages and the test thread add
 * and read lines concurrently. recording_pages builds, once, a table with a row per page slot
 * whose factory makes a RecordingPage for that slot. Apply answers from fail_apply, which clear
 * resets together with the lines.
 */
#include "recording_page.h"

#include <utility>

namespace zyn::test {

namespace {

inline constexpr std::array kControls{
    ui::ControlTemplate{3001, ui::ControlKind::CheckBox, "A setting", {10, 10, 100, 12}},
};
inline constexpr ui::DialogTemplate kRecordingTemplate{900, "", 270, 282, kControls};

class RecordingPage final : public settings::TemplatePage {
 public:
  explicit RecordingPage(std::size_t slot) : TemplatePage(kRecordingTemplate), slot_(slot) {
    log("make");
  }
  ~RecordingPage() override { log("destroy"); }

  void Init(const settings::SettingsDevice& device, std::int32_t value_source) override {
    log("Init", "vs " + std::to_string(value_source));
    TemplatePage::Init(device, value_source);
  }
  bool Create(ui::Window& parent, const ui::Rect& rect) override {
    log("Create");
    return TemplatePage::Create(parent, rect);
  }
  void Show(bool show) override {
    log("Show", std::to_string(show ? 1 : 0));
    TemplatePage::Show(show);
  }
  // Load is neither logged nor passed on to TemplatePage.
  void Load(std::int32_t /*value_source*/) override {}
  bool Apply(settings::UpdateMask mask) override {
    log("Apply", std::to_string(mask));
    // Logs the mask and reports failure for each slot a test marked in fail_apply.
    return !page_log().fail_apply[slot_];
  }
  void SetUpdateMode(settings::UpdateMask mask) override { log("SetUpdateMode", std::to_string(mask)); }

 protected:
  void OnCreate() override {}

 private:
  void log(const std::string& what, const std::string& detail = {}) {
    page_log().add(what + " " + std::to_string(slot_) + (detail.empty() ? "" : " " + detail));
  }
  std::size_t slot_;
};

template <std::size_t Slot>
std::unique_ptr<settings::SettingsPage> make_recording_page() {
  return std::make_unique<RecordingPage>(Slot);
}

template <std::size_t... Slots>
settings::PageTable table_of(std::index_sequence<Slots...>) {
  // Pack expansion makes one row per index from 0 to kPageSlotCount-1. Each row gets its own
  // instantiation of make_recording_page, so the factory needs no argument.
  return {{settings::PageRow{static_cast<settings::PageSlot>(Slots), &make_recording_page<Slots>}...}};
}

}  // namespace

void PageLog::add(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> PageLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> PageLog::lines_starting(const std::string& prefix) const {
  std::vector<std::string> found;
  // Filters a copy taken under the lock, so the scan itself runs without holding it.
  for (const std::string& line : lines()) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

void PageLog::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  fail_apply = {};
}

PageLog& page_log() {
  static PageLog log;
  return log;
}

const settings::PageTable& recording_pages() {
  static const settings::PageTable table = table_of(std::make_index_sequence<settings::kPageSlotCount>());
  return table;
}

}  // namespace zyn::test
