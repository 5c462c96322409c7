/*
 * Shows one framed row per counter channel of the attached board: a function choice, a timer
 * frequency field, Start and Stop, a reading and a strip chart. attach rebuilds the rows only when
 * the channel count changes and marks every channel stopped. start and stop call the board's
 * library entries and keep running and running_function, which enable_channel turns into which
 * controls may be used. refresh reads each running channel at every call, event counts at most
 * every 100 ms, and release stops every channel still running.
 */
#include "counter_page.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include <cmath>
#include <cstdio>

#include "test_panel_ids.h"

namespace zyn::devices {

namespace {

// One timer tick is 25 ns, so the timer period in ticks is 1 / (hz × 25e-9).
constexpr double kTickSeconds = 25e-9;
// Counts are read through a request to the driver: ten times a second is
// enough for the eye; frequencies and pulse widths come from the mapped
// registers at every tick.
constexpr auto kCountReadInterval = std::chrono::milliseconds(100);

// The order must match CounterFunction, because start casts the choice's selection index straight
// to that enum.
const char* const kFunctionNames[] = {"Event counting", "Frequency", "Pulse width", "Timer pulse"};

// "1000.0".
std::string fixed_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// "0.0005".
std::string short_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::uint32_t timer_period_ticks(double hz) {
  if (!(hz > 0) || !std::isfinite(hz)) return 0;
  const double ticks = std::round(1.0 / (hz * kTickSeconds));
  return ticks >= 2 && ticks <= 4294967295.0 ? static_cast<std::uint32_t>(ticks) : 0;
}

// The page owns rows_ through SetSizer, and build_channels refills it.
CounterPage::CounterPage(wxWindow* parent) : PanelPage(parent) {
  rows_ = new wxBoxSizer(wxVERTICAL);
  SetSizer(rows_);
}

// When the count is unchanged, the existing controls and their running flags are kept. Otherwise
// Clear(true) destroys the old windows with their sizers before new rows are built, and at most
// panel::kMaxChannels rows are made.
void CounterPage::build_channels(std::uint32_t count) {
  if (channels_.size() == count) return;
  rows_->Clear(true);
  channels_.clear();
  for (std::uint32_t c = 0; c < count && c < panel::kMaxChannels; ++c) {
    const int id = static_cast<int>(c);
    const std::string counter = "Counter " + std::to_string(c);
    // The controls are the page's own, framed by the box: input simulation and
    // assistive technology find them where they show.
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, counter);
    // The controls are created with the page as parent, not the static box.
    wxWindow* frame = this;
    Channel channel;
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    channel.function = new wxChoice(frame, panel::id_counter(id, panel::kCounterFunction));
    for (const char* name : kFunctionNames) channel.function->Append(name);
    // A new channel starts on Frequency, so the Pulse Hz field begins disabled.
    channel.function->SetSelection(static_cast<int>(CounterFunction::Frequency));
    name_for_access(channel.function, counter + " function");
    channel.hz = new wxTextCtrl(frame, panel::id_counter(id, panel::kCounterHz), "1000", wxDefaultPosition, wxSize(80, -1));
    name_for_access(channel.hz, counter + " timer pulse frequency (Hz)");
    channel.start = new wxButton(frame, panel::id_counter(id, panel::kCounterStart), "Start");
    name_for_access(channel.start, counter + " Start");
    channel.stop = new wxButton(frame, panel::id_counter(id, panel::kCounterStop), "Stop");
    name_for_access(channel.stop, counter + " Stop");
    line->Add(channel.function, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    line->Add(new wxStaticText(frame, wxID_ANY, "Pulse Hz:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    line->Add(channel.hz, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    line->Add(channel.start, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    line->Add(channel.stop, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(line, 0, wxALL, 4);
    channel.reading = new wxStaticText(frame, panel::id_counter(id, panel::kCounterReading), "Stopped.");
    name_for_access(channel.reading, counter + " reading");
    box->Add(channel.reading, 0, wxALL, 4);
    channel.chart = new StripChart(frame, panel::id_counter(id, panel::kCounterChart), StripChart::Form::Value,
                                   counter + " readings over the last 10 seconds");
    name_for_access(channel.chart, counter + " chart of the readings");
    box->Add(channel.chart, 1, wxALL | wxEXPAND, 4);
    rows_->Add(box, 1, wxALL | wxEXPAND, 6);
    // The handlers capture the index c rather than a reference into channels_, which stays valid
    // when later push_back calls reallocate the vector.
    channel.function->Bind(wxEVT_CHOICE, [this, c](wxCommandEvent&) { enable_channel(channels_[c]); });
    channel.start->Bind(wxEVT_BUTTON, [this, c](wxCommandEvent&) { start(c); });
    channel.stop->Bind(wxEVT_BUTTON, [this, c](wxCommandEvent&) { stop(c); });
    channels_.push_back(channel);
  }
  Layout();
}

// Nothing can be used without a board held with Control access. While a channel runs, only Stop is
// enabled, and the frequency field is enabled only when the channel is stopped and Timer pulse is
// selected.
void CounterPage::enable_channel(Channel& channel) {
  const bool control = board_ != nullptr && board_->access() == BoardAccess::Control;
  const bool timer = channel.function->GetSelection() == static_cast<int>(CounterFunction::TimerPulse);
  channel.function->Enable(control && !channel.running);
  channel.hz->Enable(control && !channel.running && timer);
  channel.start->Enable(control && !channel.running);
  channel.stop->Enable(control && channel.running);
}

// With a null board the rows are kept but every control is disabled. Channels are only marked
// stopped here; no counter_reset is sent to any board.
void CounterPage::attach(LibraryBoard* board) {
  board_ = board;
  if (board_ != nullptr) build_channels(board_->counter_channels());
  // What ran on a board that went away stopped with it.
  for (Channel& channel : channels_) {
    channel.running = false;
    set_text(channel.reading, board_ != nullptr && board_->access() != BoardAccess::Control
                                  ? "Starting a counter needs control of the board."
                                  : "Stopped.");
    enable_channel(channel);
  }
}

// Does nothing without a board or when the channel already runs. On a failed call the channel
// stays stopped and the reading shows the result text.
void CounterPage::start(std::uint32_t c) {
  Channel& channel = channels_[c];
  if (board_ == nullptr || channel.running) return;
  const auto function = static_cast<CounterFunction>(channel.function->GetSelection());
  const LibraryEntries& call = board_->call();
  ZynResult result = ZYN_RESULT_OK;
  switch (function) {
    case CounterFunction::EventCounting:
      result = call.event_count_start(board_->counter(), c, 1);
      break;
    case CounterFunction::Frequency:
      result = call.frequency_measure_start(board_->counter(), c, 1);
      break;
    case CounterFunction::PulseWidth:
      result = call.pwm_in_start(board_->counter(), c, 1);
      break;
    case CounterFunction::TimerPulse: {
      double hz = 0;
      // The field is parsed with ToCDouble, so it expects a '.' decimal point whatever the locale,
      // and unparsable text counts as 0.
      const std::uint32_t ticks = channel.hz->GetValue().ToCDouble(&hz) ? timer_period_ticks(hz) : 0;
      if (ticks == 0) {
        set_text(channel.reading, "Pulse Hz: the timer makes 0.01 Hz to 20 MHz.");
        return;
      }
      // The period is set first, and the pulse is started only when that call succeeded.
      result = call.timer_pulse_set_period(board_->counter(), c, 1, &ticks);
      if (result == ZYN_RESULT_OK) result = call.timer_pulse_start(board_->counter(), c, 1);
      break;
    }
  }
  if (result != ZYN_RESULT_OK) {
    set_text(channel.reading, std::string("Cannot start: ") + result_text(result));
    return;
  }
  // The function is recorded here because read dispatches on running_function, not on the choice.
  // The chart is cleared so a new run does not continue the old curve.
  channel.running = true;
  channel.running_function = function;
  channel.chart->clear();
  set_text(channel.reading, "Started.");
  enable_channel(channel);
}

// Marks the channel stopped and frees its controls whatever counter_reset returns.
void CounterPage::stop(std::uint32_t c) {
  Channel& channel = channels_[c];
  if (board_ == nullptr || !channel.running) return;
  board_->call().counter_reset(board_->counter(), c, 1);
  channel.running = false;
  set_text(channel.reading, "Stopped.");
  enable_channel(channel);
}

// stop skips channels that are not running, so this resets only the channels this page started.
void CounterPage::release() {
  for (std::uint32_t c = 0; c < channels_.size(); ++c) stop(c);
}

void CounterPage::read(std::uint32_t c, Clock::time_point now) {
  Channel& channel = channels_[c];
  const LibraryEntries& call = board_->call();
  ZynResult result = ZYN_RESULT_OK;
  double value = 0;
  std::string text;
  switch (channel.running_function) {
    case CounterFunction::EventCounting: {
      std::uint32_t count = 0;
      result = call.event_count_read(board_->counter(), c, 1, &count);
      value = count;
      text = std::to_string(count) + " events";
      break;
    }
    case CounterFunction::Frequency:
      result = call.frequency_measure_read(board_->counter(), c, 1, &value);
      text = value > 0 ? fixed_text(value) + " Hz" : "no valid measurement yet (0 Hz)";
      break;
    case CounterFunction::PulseWidth: {
      double low = 0;
      result = call.pwm_in_read(board_->counter(), c, 1, &value, &low);
      text = value > 0 || low > 0 ? "high " + short_text(value) + " s, low " + short_text(low) + " s"
                                  : "no valid measurement yet";
      break;
    }
    // The timer is not read back. The reading shows the frequency the rounded period really makes,
    // taken from the field, which stays disabled while the channel runs. For example, 30000 Hz
    // gives round(1333.3) = 1333 ticks, and so "driving 30007.5 Hz".
    case CounterFunction::TimerPulse: {
      double hz = 0;
      channel.hz->GetValue().ToCDouble(&hz);
      value = 1.0 / (timer_period_ticks(hz) * kTickSeconds);
      text = "driving " + fixed_text(value) + " Hz";
      break;
    }
  }
  // A failed read shows the error and adds no point to the chart.
  if (result != ZYN_RESULT_OK) {
    set_text(channel.reading, "Cannot read: " + result_text(result));
    return;
  }
  set_text(channel.reading, text);
  // For pulse width the chart gets the high time; the low time appears only in the text.
  channel.chart->add(now, value);
}

// last_count_read_ starts at the clock's epoch, so the first call is always due. The due time
// moves only when a count read is due, which spaces event-count reads at least 100 ms apart, while
// the other functions are read at every call.
void CounterPage::refresh(Clock::time_point now) {
  if (board_ == nullptr) return;
  const bool count_due = now - last_count_read_ >= kCountReadInterval;
  if (count_due) last_count_read_ = now;
  for (std::uint32_t c = 0; c < channels_.size(); ++c) {
    const Channel& channel = channels_[c];
    if (!channel.running) continue;
    if (channel.running_function == CounterFunction::EventCounting && !count_due) continue;
    read(c, now);
  }
}

}  // namespace zyn::devices
