#pragma once
// A strip chart of the last seconds: samples come with their time and scroll
// off on the left. Two forms: the eight bits of a byte as stacked logic traces
// (bit 7 on top), or one value drawn against a scale that follows it.
#include <wx/window.h>

#include <chrono>
#include <cstdint>
#include <deque>

namespace zyn::devices {

class StripChart final : public wxWindow {
 public:
  enum class Form { Bits, Value };
  using Clock = std::chrono::steady_clock;

  StripChart(wxWindow* parent, int id, Form form, const wxString& name,
             std::chrono::seconds span = std::chrono::seconds(10));

  // Adds a sample (a byte for Bits) and forgets those older than the span. The
  // chart is drawn again five times a second at most: it scrolls smoothly
  // enough, and a refresh of 25 samples a second costs a fraction of the drawing.
  void add(Clock::time_point when, double value);
  // Forgets every sample (a new port or function is charted).
  void clear();
  std::size_t sample_count() const { return samples_.size(); }
  double last_value() const { return samples_.empty() ? 0.0 : samples_.back().value; }

 private:
  struct Sample {
    Clock::time_point when;
    double value;
  };
  void paint(wxPaintEvent& event);

  Form form_;
  Clock::duration span_;
  std::deque<Sample> samples_;
  Clock::time_point drawn_{};  // when a drawing was last asked for
};

}  // namespace zyn::devices
