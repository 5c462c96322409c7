/*
 * Builds a frame around four PanelPage tabs and one LibraryBoard and drives them from a 50 ms
 * timer. Each tick refreshes the pages, and every 500 ms it first probes the board. A failed probe
 * detaches the pages, drops the board and switches to retrying the open once a second. use_board
 * and lose_board are the two transitions between having a board and not, and both end by rewriting
 * the access line through show_access. wants_control_ remembers which access a reopen asks for
 * first. closing_ stops ticks and further closes once close_panel has begun.
 */
#include "test_panel_window.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "counter_page.h"
#include "di_page.h"
#include "do_page.h"
#include "interrupt_page.h"
#include "test_panel_ids.h"

namespace zyn::devices {

namespace {

constexpr auto kRefresh = std::chrono::milliseconds(50);  // 20 times a second
// The mapped registers read on as ever when a board goes away: a request that
// changes nothing tells, twice a second.
constexpr auto kProbeInterval = std::chrono::milliseconds(500);
constexpr auto kReopenInterval = std::chrono::seconds(1);

std::string board_text(int number) { return "Board " + std::to_string(number); }

std::string taken_note(int number) {
  return "Another process controls " + board_text(number) +
         ": the panels only read it. The outputs, interrupts and counters need control; take it once that process "
         "has let go.";
}

}  // namespace

TestPanelWindow* TestPanelWindow::open(int number, std::function<void()> closed, std::string& problem) {
  ZynResult result = ZYN_RESULT_OK;
  std::string note;
  // Asks for control first and falls back to read-only only when another process holds control;
  // any other failure returns null with `problem` as the library filled it.
  std::unique_ptr<LibraryBoard> board = LibraryBoard::open(number, BoardAccess::Control, result, problem);
  if (board == nullptr && result == ZYN_RESULT_CONTROL_ACCESS_TAKEN) {
    board = LibraryBoard::open(number, BoardAccess::ReadOnly, result, problem);
    note = taken_note(number);
  }
  if (board == nullptr) return nullptr;
  auto* window = new TestPanelWindow(number, std::move(closed));
  window->build();
  // Set from the access actually granted, so a panel that fell back to read-only also reopens
  // read-only after the board comes back.
  window->wants_control_ = board->access() == BoardAccess::Control;
  window->use_board(std::move(board), note);
  window->Show();
  // The timer starts only after build and use_board, so tick never runs against missing controls
  // or a board that is not attached.
  window->timer_.Start(static_cast<int>(kRefresh.count()));
  return window;
}

TestPanelWindow::TestPanelWindow(int number, std::function<void()> closed)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(board_text(number) + " Test Panels")),
      number_(number),
      closed_(std::move(closed)),
      timer_(this) {}

TestPanelWindow::~TestPanelWindow() {
  // closed_ is empty once forget_owner has run, and then nothing is called back.
  if (closed_) closed_();
}

void TestPanelWindow::build() {
  background_ = new wxPanel(this);
  wxPanel* background = background_;
  auto* window = new wxBoxSizer(wxVERTICAL);
  board_state_ = new wxStaticText(background, panel::kIdBoardState, "");
  name_for_access(board_state_, "Board state");
  window->Add(board_state_, 0, wxALL | wxEXPAND, 8);
  auto* access_row = new wxBoxSizer(wxHORIZONTAL);
  access_state_ = new wxStaticText(background, panel::kIdAccessState, "");
  name_for_access(access_state_, "Control of the board");
  control_ = new wxButton(background, panel::kIdTakeControl, "Take control");
  access_row->Add(access_state_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  access_row->Add(control_, 0, wxALIGN_CENTER_VERTICAL);
  window->Add(access_row, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  tabs_ = new wxNotebook(background, panel::kIdPages);
  name_for_access(tabs_, "Test panels");
  di_ = new DiPage(tabs_);
  do_ = new DoPage(tabs_);
  interrupts_ = new InterruptPage(tabs_);
  counters_ = new CounterPage(tabs_);
  tabs_->AddPage(di_, "Digital input");
  tabs_->AddPage(do_, "Digital output");
  tabs_->AddPage(interrupts_, "Interrupts");
  tabs_->AddPage(counters_, "Counters");
  window->Add(tabs_, 1, wxALL | wxEXPAND, 8);
  auto* close = new wxButton(background, panel::kIdClose, "Close");
  window->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  background->SetSizer(window);
  SetClientSize(wxSize(640, 620));
  SetMinClientSize(wxSize(560, 520));
  Centre();

  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
  // The close event is handled without Skip, so the frame does not go away by default; close_panel
  // calls Destroy itself, after releasing the board.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { close_panel(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close_panel(); });
  control_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { control_clicked(); });
}

std::array<PanelPage*, 4> TestPanelWindow::pages() const { return {di_, do_, interrupts_, counters_}; }

void TestPanelWindow::use_board(std::unique_ptr<LibraryBoard> board, const std::string& access_note) {
  board_ = std::move(board);
  // Pages hold only the raw pointer; board_ owns the board, so every page must be detached before
  // board_ is reset or replaced.
  for (PanelPage* page : pages()) page->attach(board_.get());
  set_text(board_state_, board_text(number_) + ": " + std::to_string(board_->di_ports()) + " DI ports, " +
                             std::to_string(board_->do_ports()) + " DO ports, " +
                             std::to_string(board_->counter_channels()) + " counters.");
  show_access(access_note);
  // The first probe comes 500 ms after a board is taken into use.
  next_probe_ = PanelPage::Clock::now() + kProbeInterval;
}

void TestPanelWindow::show_access(const std::string& note) {
  const bool control = has_control();
  std::string text = note;
  if (text.empty())
    text = control ? "The panels control the board; closing them gives control back."
                   : "The panels only read the board.";
  set_text(access_state_, text);
  // Wraps to the room left beside the button: a 640-wide client with a 100-wide button gives 500
  // pixels.
  access_state_->Wrap(GetClientSize().x - control_->GetSize().x - 40);
  control_->SetLabel(control ? "Give control back" : "Take control");
  control_->Enable(board_ != nullptr);
  // The outputs page gets a reason only while a board is open for reading only.
  do_->set_reason(control || board_ == nullptr ? "" : "The outputs are greyed: " + text);
  background_->Layout();
}

void TestPanelWindow::lose_board(ZynResult result) {
  // Detaching comes before the reset so that no page keeps a pointer to the freed board.
  for (PanelPage* page : pages()) page->attach(nullptr);
  board_.reset();
  set_text(board_state_, board_text(number_) + " is gone (" + result_text(result) +
                             "): it restarted, was removed, or its kernel host stopped. The panels reopen it when "
                             "it is back.");
  board_state_->Wrap(GetClientSize().x - 20);
  show_access("No board to control.");
  tabs_->Disable();
  // The first reopen attempt comes 1 s after the loss.
  next_probe_ = PanelPage::Clock::now() + kReopenInterval;
}

void TestPanelWindow::try_reopen() {
  ZynResult result = ZYN_RESULT_OK;
  std::string problem;
  std::string note;
  // Reopens with the access last held, and falls back to read-only exactly as open does.
  std::unique_ptr<LibraryBoard> board = LibraryBoard::open(
      number_, wants_control_ ? BoardAccess::Control : BoardAccess::ReadOnly, result, problem);
  if (board == nullptr && result == ZYN_RESULT_CONTROL_ACCESS_TAKEN) {
    board = LibraryBoard::open(number_, BoardAccess::ReadOnly, result, problem);
    note = taken_note(number_);
  }
  if (board == nullptr) {
    // The failure text is dropped; the next attempt comes 1 s later.
    next_probe_ = PanelPage::Clock::now() + kReopenInterval;
    return;
  }
  // Undoes the Disable from lose_board.
  tabs_->Enable();
  use_board(std::move(board), note);
}

void TestPanelWindow::tick() {
  // Timer events still queued after close_panel do nothing.
  if (closing_) return;
  const auto now = PanelPage::Clock::now();
  if (board_ == nullptr) {
    // While there is no board, ticks only try to reopen, at the times set in next_probe_.
    if (now >= next_probe_) try_reopen();
    return;
  }
  if (now >= next_probe_) {
    next_probe_ = now + kProbeInterval;
    // A warning that a value was adjusted still counts as the board being present; any other
    // result counts as the board being gone.
    if (const ZynResult result = board_->probe(); result != ZYN_RESULT_OK && result != ZYN_RESULT_WARN_ADJUSTED) {
      lose_board(result);
      return;
    }
  }
  // All pages see the same `now` in one tick.
  for (PanelPage* page : pages()) page->refresh(now);
}

// Control is taken with a new open for control, then the reading one is let
// go; given back the other way round, after the pages stopped what they started.
void TestPanelWindow::control_clicked() {
  if (board_ == nullptr) return;
  const bool take = !has_control();
  ZynResult result = ZYN_RESULT_OK;
  std::string problem;
  if (!take) {
    for (PanelPage* page : pages()) page->release();
    // When giving control back, the control handle is closed before the read-only open, so a
    // failed read-only open leaves no board, and it is handled as a loss.
    board_.reset();
  }
  std::unique_ptr<LibraryBoard> board =
      LibraryBoard::open(number_, take ? BoardAccess::Control : BoardAccess::ReadOnly, result, problem);
  if (board == nullptr) {
    if (take) {
      // A refused take keeps the reading handle in board_ untouched; only the access line changes.
      show_access(result == ZYN_RESULT_CONTROL_ACCESS_TAKEN ? "Control refused: " + taken_note(number_)
                                                            : "Control refused: " + problem);
    } else {
      lose_board(result);
    }
    return;
  }
  // After a successful open, later reopens ask for the access just chosen.
  wants_control_ = take;
  // Detaches the pages from the old board before use_board's assignment destroys it.
  for (PanelPage* page : pages()) page->attach(nullptr);
  use_board(std::move(board), "");
}

void TestPanelWindow::close_panel() {
  // The close event and the Close button both lead here; a second call does nothing.
  if (closing_) return;
  closing_ = true;
  timer_.Stop();
  // Pages release what they started only while a board is there to release it on.
  if (board_ != nullptr)
    for (PanelPage* page : pages()) page->release();
  board_.reset();
  // Destroy removes the frame later, and the destructor then runs `closed`.
  Destroy();
}

}  // namespace zyn::devices
