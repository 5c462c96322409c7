#pragma once
// A page of the test panels. The window attaches the board the page drives
// (null while the board is gone), calls refresh() at every tick of its timer,
// and release() before it lets the board go: a page stops there what it started.
#include <wx/panel.h>
#include <wx/stattext.h>

#include <chrono>
#include <string>

#include "library_board.h"

namespace zyn::devices {

class PanelPage : public wxPanel {
 public:
  using Clock = std::chrono::steady_clock;
  explicit PanelPage(wxWindow* parent) : wxPanel(parent) {}

  virtual void attach(LibraryBoard* board) = 0;
  virtual void refresh(Clock::time_point now) = 0;
  virtual void release() {}
};

// Names a control for assistive technology (the name a screen reader reads).
void name_for_access(wxWindow* control, const std::string& name);
// Sets a label's text only when it changes: a refresh that finds the same value
// costs no layout or drawing.
void set_text(wxStaticText* label, const std::string& text);
// "0xA5".
std::string hex_byte(unsigned value);

}  // namespace zyn::devices
