/*
 * Small helpers the test panel pages share: naming a control both for wx and for the UI layer,
 * updating a label only on change, and formatting the low byte of a value in hexadecimal.
 */
#include "panel_page.h"

#include <cstdio>

#include "platform/ui/template_controls.h"

namespace zyn::devices {

void name_for_access(wxWindow* control, const std::string& name) {
  control->SetName(wxString::FromUTF8(name));
  ui::name_control(control, name);
}

void set_text(wxStaticText* label, const std::string& text) {
  const wxString wide = wxString::FromUTF8(text);
  if (label->GetLabelText() != wide) label->SetLabelText(wide);
}

std::string hex_byte(unsigned value) {
  char text[8];
  // Only the low 8 bits are printed: 0x1A5 gives "0xA5".
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

}  // namespace zyn::devices
