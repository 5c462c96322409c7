#pragma once
// The digital-input panel: every DI port as eight lamps with its value in hex,
// as ZynDiReadPorts returns it (the inversion mask applied), and a strip chart
// of one chosen port's bits.
#include <wx/sizer.h>
#include <wx/choice.h>

#include <vector>

#include "lamp_row.h"
#include "panel_page.h"
#include "strip_chart.h"

namespace zyn::devices {

class DiPage final : public PanelPage {
 public:
  explicit DiPage(wxWindow* parent);
  void attach(LibraryBoard* board) override;
  void refresh(Clock::time_point now) override;

 private:
  void build_ports(std::uint32_t ports);

  LibraryBoard* board_ = nullptr;
  wxFlexGridSizer* rows_ = nullptr;
  std::vector<LampRow*> lamps_;
  std::vector<wxStaticText*> values_;
  std::vector<std::uint8_t> buffer_;
  wxChoice* chart_port_ = nullptr;
  StripChart* chart_ = nullptr;
};

}  // namespace zyn::devices
