/*
 * Draws the eight lamps as circles through a graphics context on a buffered paint DC. set_value
 * asks for a repaint only when the byte differs, and paint colours each lamp from value_.
 */
#include "lamp_row.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <memory>

namespace zyn::devices {

namespace {
constexpr int kLampPixels = 18;
constexpr int kGapPixels = 6;
}  // namespace

// The width leaves a one-pixel margin on each side for the outlines: 8 * 18 + 7 * 6 + 2 = 188 by
// 20 pixels.
LampRow::LampRow(wxWindow* parent, int id, const wxString& name)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(8 * kLampPixels + 7 * kGapPixels + 2, kLampPixels + 2),
               wxFULL_REPAINT_ON_RESIZE, name) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetMinSize(GetSize());
  Bind(wxEVT_PAINT, &LampRow::paint, this);
}

void LampRow::set_value(std::optional<std::uint8_t> value) {
  // Two empty optionals compare equal, so an unreadable port staying unreadable causes no repaint.
  if (value == value_) return;
  value_ = value;
  Refresh(false);
}

void LampRow::paint(wxPaintEvent& /*event*/) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  const std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  for (int bit = 7; bit >= 0; --bit) {
    // Bit 7 sits at x = 1 and bit 0 at x = 1 + 7 * 24 = 169.
    const double x = 1 + (7 - bit) * (kLampPixels + kGapPixels);
    wxColour fill(110, 110, 110);  // unknown
    if (value_) fill = (*value_ >> bit) & 1 ? wxColour(40, 200, 60) : wxColour(30, 60, 35);
    gc->SetPen(wxPen(wxColour(20, 20, 20)));
    gc->SetBrush(wxBrush(fill));
    gc->DrawEllipse(x, 1, kLampPixels - 1, kLampPixels - 1);
  }
}

}  // namespace zyn::devices
