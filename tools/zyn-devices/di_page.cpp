/*
 * Shows each DI port of the attached board as a row of lamps with a hex value, and charts one
 * chosen port's bits over time. attach rebuilds the rows when the port count changes and blanks
 * them. refresh reads all ports in one call on each tick, feeds the chart even while the page is
 * hidden, and updates the lamps only when the page is on screen.
 */
#include "di_page.h"

#include <wx/sizer.h>

#include "test_panel_ids.h"

namespace zyn::devices {

DiPage::DiPage(wxWindow* parent) : PanelPage(parent) {
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(new wxStaticText(this, wxID_ANY, "Inputs as the library reads them, the inversion mask applied (bit 7 ... bit 0):"),
            0, wxALL, 8);
  // Three columns per row: the port label, the lamp row and the hex value.
  rows_ = new wxFlexGridSizer(3, wxSize(12, 6));
  page->Add(rows_, 0, wxLEFT | wxRIGHT, 16);
  auto* chart_row = new wxBoxSizer(wxHORIZONTAL);
  chart_row->Add(new wxStaticText(this, wxID_ANY, "Chart of port:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  chart_port_ = new wxChoice(this, panel::kIdDiChartPort);
  name_for_access(chart_port_, "Chart of DI port");
  chart_row->Add(chart_port_, 0, wxALIGN_CENTER_VERTICAL);
  chart_row->Add(new wxStaticText(this, wxID_ANY, "bits 7 (top) to 0, last 10 seconds"), 0,
                 wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  page->Add(chart_row, 0, wxALL, 8);
  chart_ = new StripChart(this, panel::kIdDiChart, StripChart::Form::Bits, "DI port bits over the last 10 seconds");
  name_for_access(chart_, "Chart of the DI port's bits");
  page->Add(chart_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(page);
  // Samples of a newly chosen port would mix with the old port's in the chart, so the chart starts
  // over.
  chart_port_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { chart_->clear(); });
}

void DiPage::build_ports(std::uint32_t ports) {
  // An unchanged port count keeps the existing rows and the chart's chosen port.
  if (lamps_.size() == ports) return;
  // Passing true also deletes the label, lamp and value windows, so the pointers in the vectors
  // are dropped right after.
  rows_->Clear(true);
  lamps_.clear();
  values_.clear();
  chart_port_->Clear();
  // At most kMaxPorts rows are built, whatever the board reports.
  for (std::uint32_t port = 0; port < ports && port < panel::kMaxPorts; ++port) {
    const int p = static_cast<int>(port);
    const std::string name = "DI port " + std::to_string(port);
    rows_->Add(new wxStaticText(this, wxID_ANY, "Port " + std::to_string(port)), 0, wxALIGN_CENTER_VERTICAL);
    lamps_.push_back(new LampRow(this, panel::id_di_lamps(p), name));
    name_for_access(lamps_.back(), name + " lamps");
    rows_->Add(lamps_.back(), 0, wxALIGN_CENTER_VERTICAL);
    values_.push_back(new wxStaticText(this, panel::id_di_value(p), "----"));
    name_for_access(values_.back(), name + " value");
    rows_->Add(values_.back(), 0, wxALIGN_CENTER_VERTICAL);
    chart_port_->Append("Port " + std::to_string(port));
  }
  if (!lamps_.empty()) chart_port_->SetSelection(0);
  // One byte per shown port; refresh reads exactly this many.
  buffer_.assign(lamps_.size(), 0);
  Layout();
}

void DiPage::attach(LibraryBoard* board) {
  board_ = board;
  if (board_ != nullptr) build_ports(board_->di_ports());
  for (std::size_t i = 0; i < lamps_.size(); ++i) {
    // Unknown until the first refresh reads the new board.
    lamps_[i]->set_value(std::nullopt);
    set_text(values_[i], "----");
  }
}

void DiPage::refresh(Clock::time_point now) {
  if (board_ == nullptr || lamps_.empty()) return;
  const auto count = static_cast<std::uint32_t>(lamps_.size());
  const ZynResult result = board_->call().di_read_ports(board_->dio(), 0, count, buffer_.data());
  const bool read = result == ZYN_RESULT_OK;
  const int charted = chart_port_->GetSelection();
  // Only successful reads reach the chart; a failed read adds no sample.
  if (read && charted >= 0 && static_cast<std::size_t>(charted) < buffer_.size())
    chart_->add(now, buffer_[static_cast<std::size_t>(charted)]);
  // The chart keeps its samples while the page is hidden; lamps and values wait.
  if (!IsShownOnScreen()) return;
  for (std::size_t i = 0; i < lamps_.size(); ++i) {
    // A failed read shows every lamp as unknown and every value as dashes.
    lamps_[i]->set_value(read ? std::optional<std::uint8_t>(buffer_[i]) : std::nullopt);
    set_text(values_[i], read ? hex_byte(buffer_[i]) : "----");
  }
}

}  // namespace zyn::devices
