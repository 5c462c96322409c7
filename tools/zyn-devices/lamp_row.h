#pragma once
// Eight lamps in a row, bit 7 on the left down to bit 0 on the right, showing
// a port's byte: a lit lamp is a 1. It draws itself only when the byte changes,
// so a panel may set it at every refresh.
#include <wx/window.h>

#include <cstdint>
#include <optional>

namespace zyn::devices {

class LampRow final : public wxWindow {
 public:
  LampRow(wxWindow* parent, int id, const wxString& name);

  // The byte shown; none draws every lamp grey (the port cannot be read).
  void set_value(std::optional<std::uint8_t> value);
  std::optional<std::uint8_t> value() const { return value_; }

 private:
  void paint(wxPaintEvent& event);

  std::optional<std::uint8_t> value_;
};

}  // namespace zyn::devices
