#pragma once
// The counter panel: per channel the function (event counting, frequency,
// pulse width, timer pulse) with its parameter, Start and Stop, the live
// reading with its unit and a strip chart of the readings. Leaving the panel
// stops every channel it started.
#include <wx/sizer.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <vector>

#include "panel_page.h"
#include "strip_chart.h"

namespace zyn::devices {

// The counter functions the panel starts, in the order the choice lists them.
enum class CounterFunction { EventCounting, Frequency, PulseWidth, TimerPulse };

// The timer pulse's period in ticks of 25 ns for `hz`; 0 when the timer cannot make it.
std::uint32_t timer_period_ticks(double hz);

class CounterPage final : public PanelPage {
 public:
  explicit CounterPage(wxWindow* parent);
  void attach(LibraryBoard* board) override;
  void refresh(Clock::time_point now) override;
  void release() override;

 private:
  struct Channel {
    wxChoice* function = nullptr;
    wxTextCtrl* hz = nullptr;
    wxButton* start = nullptr;
    wxButton* stop = nullptr;
    wxStaticText* reading = nullptr;
    StripChart* chart = nullptr;
    bool running = false;
    CounterFunction running_function = CounterFunction::EventCounting;
  };

  void build_channels(std::uint32_t channels);
  void start(std::uint32_t channel);
  void stop(std::uint32_t channel);
  void read(std::uint32_t channel, Clock::time_point now);
  void enable_channel(Channel& channel);

  LibraryBoard* board_ = nullptr;
  wxBoxSizer* rows_ = nullptr;
  std::vector<Channel> channels_;
  Clock::time_point last_count_read_{};
};

}  // namespace zyn::devices
