#pragma once
// The test panels of one board: digital input, digital output, interrupts and
// counters on tabs, refreshed 20 times a second, all through the library's
// exports as a host drives them. The panel opens the board for control when
// no other process holds it, else for reading only with a button to take
// control. A board that restarts, is removed or whose kernel host stops shows
// as gone (the pages greyed) and the panel reopens it when it is back.
// Closing stops what the panels started and gives control back.
//
// Every function here runs on the UI thread.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "library_board.h"
#include "panel_page.h"

namespace zyn::devices {

class DiPage;
class DoPage;
class InterruptPage;
class CounterPage;

class TestPanelWindow final : public wxFrame {
 public:
  // Opens the panels of board `number`; `closed` runs once the window has
  // gone. Null with `problem` when the board cannot be opened at all.
  static TestPanelWindow* open(int number, std::function<void()> closed, std::string& problem);

  // Stops what the panels started, gives the board back, and closes the window.
  void close_panel();
  // The window's owner goes first: `closed` is not run.
  void forget_owner() { closed_ = nullptr; }
  int board_number() const { return number_; }
  bool board_present() const { return board_ != nullptr; }
  bool has_control() const { return board_ != nullptr && board_->access() == BoardAccess::Control; }
  InterruptPage& interrupts() const { return *interrupts_; }

  ~TestPanelWindow() override;

 private:
  TestPanelWindow(int number, std::function<void()> closed);
  void build();
  void tick();
  void use_board(std::unique_ptr<LibraryBoard> board, const std::string& access_note);
  void lose_board(ZynResult result);
  void try_reopen();
  void control_clicked();
  void show_access(const std::string& note);
  std::array<PanelPage*, 4> pages() const;

  int number_;
  std::function<void()> closed_;
  std::unique_ptr<LibraryBoard> board_;
  bool wants_control_ = true;
  bool closing_ = false;
  wxTimer timer_;
  PanelPage::Clock::time_point next_probe_{};
  wxPanel* background_ = nullptr;
  wxStaticText* board_state_ = nullptr;
  wxStaticText* access_state_ = nullptr;
  wxButton* control_ = nullptr;
  wxNotebook* tabs_ = nullptr;
  DiPage* di_ = nullptr;
  DoPage* do_ = nullptr;
  InterruptPage* interrupts_ = nullptr;
  CounterPage* counters_ = nullptr;
};

}  // namespace zyn::devices
