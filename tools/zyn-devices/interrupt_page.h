#pragma once
// The interrupt panel: arms one DI event (a DI interrupt with its edge, a
// status change or a pattern match of a port's chosen bits) with a snapshot of
// every DI port, and logs each wake-up: the time, the snapshot the driver
// captured, and the board occurrences the driver merged into the wake-up.
// Disarming (and leaving the panel) stops the snapshot and puts back the
// settings the arming changed.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <functional>
#include <optional>
#include <vector>

#include "interrupt_log.h"
#include "panel_page.h"

namespace zyn::devices {

class InterruptPage final : public PanelPage {
 public:
  explicit InterruptPage(wxWindow* parent);
  void attach(LibraryBoard* board) override;
  void refresh(Clock::time_point now) override;
  void release() override;

  const std::vector<InterruptRecord>& records() const { return records_; }
  // Writes the log as CSV; false with the reason shown when the file cannot be written.
  bool save_log(const std::string& path);

 private:
  struct EventChoice {
    std::uint32_t id;
    std::string name;
  };
  // A setting the arming changed, with the value it had.
  struct SavedSetting {
    std::uint32_t property;
    std::vector<std::uint8_t> bytes;
  };

  void build_events();
  void event_chosen();
  void arm_clicked();
  std::string arm(const EventChoice& event);
  void disarm();
  std::string change_setting(std::uint32_t property, const std::function<bool(std::vector<std::uint8_t>&)>& edit);
  void restore_settings();
  void take_wake_up();
  void append(const InterruptRecord& record);
  void clear_log();
  void save_clicked();
  void show_state(const std::string& text);
  void enable_controls();

  LibraryBoard* board_ = nullptr;
  std::vector<EventChoice> events_;
  wxChoice* event_ = nullptr;
  wxChoice* edge_ = nullptr;
  wxTextCtrl* bits_ = nullptr;
  wxTextCtrl* pattern_ = nullptr;
  wxButton* arm_ = nullptr;
  wxStaticText* state_ = nullptr;
  wxListCtrl* log_ = nullptr;
  wxButton* clear_ = nullptr;
  wxButton* save_ = nullptr;

  std::optional<EventChoice> armed_;
  ZynEventHandle handle_ = 0;
  std::uint64_t occurrences_ = 0;  // the driver's count at the last wake-up taken
  std::vector<SavedSetting> saved_;
  std::vector<InterruptRecord> records_;
};

}  // namespace zyn::devices
