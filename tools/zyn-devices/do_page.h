#pragma once
// The digital-output panel: every DO port as eight toggles (bit 7 ... bit 0)
// that follow the port's read-back value, the value in hex, and "All off".
// Without control of the board the toggles are greyed and a line says why.
#include <wx/sizer.h>
#include <wx/button.h>
#include <wx/tglbtn.h>

#include <vector>

#include "panel_page.h"

namespace zyn::devices {

class DoPage final : public PanelPage {
 public:
  explicit DoPage(wxWindow* parent);
  void attach(LibraryBoard* board) override;
  void refresh(Clock::time_point now) override;

  // Why the toggles are greyed; empty when the panel controls the board.
  void set_reason(const std::string& reason);

 private:
  void build_ports(std::uint32_t ports);
  void toggled(std::uint32_t port, std::uint32_t bit, bool on);
  void all_off();
  void enable_toggles();
  void show_problem(const std::string& problem);

  LibraryBoard* board_ = nullptr;
  wxStaticText* reason_ = nullptr;
  wxFlexGridSizer* rows_ = nullptr;
  std::vector<std::vector<wxToggleButton*>> toggles_;  // by port, bit 7 first
  std::vector<wxStaticText*> read_backs_;
  std::vector<std::uint8_t> buffer_;
  wxButton* all_off_ = nullptr;
  std::string reason_text_;
};

}  // namespace zyn::devices
