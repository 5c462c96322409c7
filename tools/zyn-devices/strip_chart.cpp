/*
 * Keeps a time-ordered deque of samples and draws it as a scrolling trace. add appends, trims and
 * asks for a repaint at most every 200 ms. paint places each sample by its age against the span,
 * with the newest sample on the right edge. The Bits form strokes eight step traces, one row per
 * bit. The Value form strokes one polyline under a scale of 1.15 times the largest kept value.
 */
#include "strip_chart.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zyn::devices {

namespace {
constexpr int kWidth = 300;
// Eight rows of 12 pixels, plus 4 for the 2-pixel margins that paint leaves above and below the
// rows.
constexpr int kBitsHeight = 8 * 12 + 4;
constexpr int kValueHeight = 80;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
}  // namespace

StripChart::StripChart(wxWindow* parent, int id, Form form, const wxString& name, std::chrono::seconds span)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(kWidth, form == Form::Bits ? kBitsHeight : kValueHeight),
               wxFULL_REPAINT_ON_RESIZE | wxBORDER_SIMPLE, name),
      form_(form),
      span_(span) {
  // wxAutoBufferedPaintDC needs this style; paint then clears the whole area itself, so no
  // separate erase runs.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetMinSize(GetSize());
  Bind(wxEVT_PAINT, &StripChart::paint, this);
}

void StripChart::add(Clock::time_point when, double value) {
  samples_.push_back({when, value});
  // One sample older than the span stays: the trace starts at the left edge.
  while (samples_.size() > 2 && samples_[1].when < when - span_) samples_.pop_front();
  // drawn_ starts at the clock's epoch, so the first sample always repaints; with samples 40 ms
  // apart, only every fifth sample asks for a repaint.
  if (when - drawn_ < kRedrawInterval) return;
  drawn_ = when;
  Refresh(false);
}

void StripChart::clear() {
  samples_.clear();
  Refresh(false);
}

void StripChart::paint(wxPaintEvent& /*event*/) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  // Create can return null; then only the white background shows.
  const std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc || samples_.empty()) return;
  const wxSize size = GetClientSize();
  const double width = size.x - 1;
  const Clock::time_point now = samples_.back().when;
  const double span = std::chrono::duration<double>(span_).count();
  const auto x_of = [&](Clock::time_point when) {
    // With a 10 s span and width 299, a sample 2.5 s older than the newest lands at 299 * 0.75 =
    // 224.25; anything 10 s old or older clamps to 0.
    return std::max(0.0, width * (1.0 - std::chrono::duration<double>(now - when).count() / span));
  };
  gc->SetPen(wxPen(wxColour(20, 90, 200), 1));
  if (form_ == Form::Bits) {
    const double row = (size.y - 4) / 8.0;
    for (int bit = 7; bit >= 0; --bit) {
      // For a client height of 100, row is 12: bit 7 has its low level at y 11 and its high level
      // at 11 - 7 = 4, and bit 0 has its low level at 2 + 84 + 9 = 95.
      const double base = 2 + (7 - bit) * row + row - 3;
      const auto y_of = [&](double value) {
        // The value is truncated to unsigned before the bit is taken, so a value of 5.9 charts as
        // 5.
        return (static_cast<unsigned>(value) >> bit) & 1 ? base - (row - 5) : base;
      };
      wxGraphicsPath path = gc->CreatePath();
      path.MoveToPoint(x_of(samples_.front().when), y_of(samples_.front().value));
      for (std::size_t i = 1; i < samples_.size(); ++i) {
        const double x = x_of(samples_[i].when);
        // Each segment goes across at the previous level and then straight up or down at the new
        // sample's x, which draws a logic trace rather than slopes.
        path.AddLineToPoint(x, y_of(samples_[i - 1].value));
        path.AddLineToPoint(x, y_of(samples_[i].value));
      }
      // The last level runs on to the right edge, where the newest sample already sits.
      path.AddLineToPoint(width, y_of(samples_.back().value));
      gc->StrokePath(path);
    }
    return;
  }
  double top = 0;
  for (const Sample& sample : samples_) top = std::max(top, sample.value);
  // Leaves 15% headroom: a largest value of 40 gives a scale top of 46; if no kept value is above
  // zero, the scale top is 1.
  top = top > 0 ? top * 1.15 : 1.0;
  // With a height of 80, the scale top maps to y 3 and zero maps to y 77; values outside 0 to top
  // are clamped onto those lines.
  const auto y_of = [&](double value) { return (size.y - 3) - (size.y - 6) * std::clamp(value / top, 0.0, 1.0); };
  wxGraphicsPath path = gc->CreatePath();
  path.MoveToPoint(x_of(samples_.front().when), y_of(samples_.front().value));
  for (std::size_t i = 1; i < samples_.size(); ++i) path.AddLineToPoint(x_of(samples_[i].when), y_of(samples_[i].value));
  gc->StrokePath(path);
  gc->SetFont(GetFont(), wxColour(90, 90, 90));
  // Labels the scale top in the top-left corner, printed with up to six significant digits.
  gc->DrawText(wxString::Format("%.6g", top), 3, 2);
}

}  // namespace zyn::devices
