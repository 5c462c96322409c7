/*
 * Lets a user drive each DO port of the attached board bit by bit and shows what the port reads
 * back. Each toggle writes only its own bit when clicked. refresh then sets every toggle from the
 * read-back value, so the toggles end up showing the outputs rather than the clicks. The toggles
 * and All off are enabled only with control access and an empty reason, and write failures show in
 * the reason line without greying them.
 */
#include "do_page.h"

#include <wx/sizer.h>

#include <algorithm>

#include "test_panel_ids.h"

namespace zyn::devices {

DoPage::DoPage(wxWindow* parent) : PanelPage(parent) {
  auto* page = new wxBoxSizer(wxVERTICAL);
  reason_ = new wxStaticText(this, panel::kIdDoReason, "");
  name_for_access(reason_, "Why the outputs cannot be changed");
  page->Add(reason_, 0, wxALL | wxEXPAND, 8);
  page->Add(new wxStaticText(this, wxID_ANY, "Outputs (bit 7 ... bit 0); each toggle shows the port's read-back bit:"),
            0, wxLEFT | wxRIGHT, 8);
  // Ten columns per row: the port label, eight bit toggles from bit 7 down, and the read-back
  // value.
  rows_ = new wxFlexGridSizer(10, wxSize(4, 6));
  page->Add(rows_, 0, wxALL, 8);
  all_off_ = new wxButton(this, panel::kIdAllOff, "All off");
  page->Add(all_off_, 0, wxALL, 8);
  SetSizer(page);
  all_off_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { all_off(); });
}

void DoPage::build_ports(std::uint32_t ports) {
  // An unchanged count keeps the toggles and their states.
  if (toggles_.size() == ports) return;
  rows_->Clear(true);
  toggles_.clear();
  read_backs_.clear();
  for (std::uint32_t port = 0; port < ports && port < panel::kMaxPorts; ++port) {
    rows_->Add(new wxStaticText(this, wxID_ANY, "Port " + std::to_string(port)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    toggles_.emplace_back();
    for (int bit = 7; bit >= 0; --bit) {
      auto* toggle = new wxToggleButton(this, panel::id_do_bit(static_cast<int>(port), bit), std::to_string(bit),
                                        wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
      // The width is at least the height, so the narrow one-digit buttons come out square or
      // wider.
      toggle->SetMinSize(wxSize(std::max(toggle->GetBestSize().x, toggle->GetBestSize().y), -1));
      name_for_access(toggle, "DO port " + std::to_string(port) + " bit " + std::to_string(bit));
      // port and bit are captured by value, so each toggle writes only its own bit.
      toggle->Bind(wxEVT_TOGGLEBUTTON, [this, port, bit](wxCommandEvent& event) {
        toggled(port, static_cast<std::uint32_t>(bit), event.IsChecked());
      });
      toggles_.back().push_back(toggle);
      rows_->Add(toggle, 0, wxALIGN_CENTER_VERTICAL);
    }
    read_backs_.push_back(new wxStaticText(this, panel::id_do_read_back(static_cast<int>(port)), "----"));
    name_for_access(read_backs_.back(), "DO port " + std::to_string(port) + " read-back value");
    rows_->Add(read_backs_.back(), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  }
  // One read-back byte per shown port.
  buffer_.assign(toggles_.size(), 0);
  Layout();
}

void DoPage::attach(LibraryBoard* board) {
  board_ = board;
  if (board_ != nullptr) build_ports(board_->do_ports());
  for (wxStaticText* read_back : read_backs_) set_text(read_back, "----");
  enable_toggles();
}

void DoPage::set_reason(const std::string& reason) {
  reason_text_ = reason;
  set_text(reason_, reason);
  reason_->Show(!reason.empty());
  // Until the page is wider than 40 pixels, the text wraps at 400; after that it wraps 20 pixels
  // inside the client width.
  reason_->Wrap(GetClientSize().x > 40 ? GetClientSize().x - 20 : 400);
  enable_toggles();
  Layout();
}

void DoPage::enable_toggles() {
  // Clicking needs control access and no reason, so a board attached without control keeps
  // everything grey.
  const bool usable = board_ != nullptr && board_->access() == BoardAccess::Control && reason_text_.empty();
  for (const auto& port : toggles_)
    for (wxToggleButton* toggle : port) toggle->Enable(usable);
  all_off_->Enable(usable && !toggles_.empty());
}

void DoPage::toggled(std::uint32_t port, std::uint32_t bit, bool on) {
  if (board_ == nullptr) return;
  const ZynResult result = board_->call().dio_write_do_bit(board_->dio(), port, bit, on ? 1 : 0);
  // On failure the toggle keeps the state the user gave it until refresh sets it back from the
  // read-back.
  if (result != ZYN_RESULT_OK) show_problem("DO port " + std::to_string(port) + " bit " + std::to_string(bit) + ": " + result_text(result));
}

void DoPage::all_off() {
  if (board_ == nullptr || toggles_.empty()) return;
  // One zero byte per shown port, written from port 0 in a single call.
  const std::vector<std::uint8_t> zeros(toggles_.size(), 0);
  const ZynResult result =
      board_->call().do_write_ports(board_->dio(), 0, static_cast<std::uint32_t>(zeros.size()), zeros.data());
  if (result != ZYN_RESULT_OK) show_problem("All off: " + result_text(result));
}

void DoPage::show_problem(const std::string& problem) {
  // Unlike set_reason, this leaves reason_text_ alone, so the toggles stay enabled and a later
  // write may still succeed.
  set_text(reason_, problem);
  reason_->Show();
  Layout();
}

void DoPage::refresh(Clock::time_point /*now*/) {
  // The toggles follow the outputs where they can be seen; a hidden page waits.
  if (board_ == nullptr || toggles_.empty() || !IsShownOnScreen()) return;
  const auto count = static_cast<std::uint32_t>(toggles_.size());
  // A failed read-back leaves the toggles and values as they were.
  if (board_->call().do_read_back_ports(board_->dio(), 0, count, buffer_.data()) != ZYN_RESULT_OK) return;
  for (std::size_t port = 0; port < toggles_.size(); ++port) {
    set_text(read_backs_[port], "Read back " + hex_byte(buffer_[port]));
    for (int bit = 7; bit >= 0; --bit) {
      // toggles_ holds bit 7 first, so bit b sits at index 7 - b. With a read-back of 0x81, the
      // toggles at indexes 0 and 7 turn on.
      wxToggleButton* toggle = toggles_[port][static_cast<std::size_t>(7 - bit)];
      const bool on = (buffer_[port] >> bit) & 1;
      // SetValue sends no wxEVT_TOGGLEBUTTON, so following the read-back writes nothing to the
      // board.
      if (toggle->GetValue() != on) toggle->SetValue(on);
    }
  }
}

}  // namespace zyn::devices
