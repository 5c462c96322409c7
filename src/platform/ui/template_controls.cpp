#include "platform/ui/template_controls.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

namespace zyn::ui {

namespace {

wxRect pixels(wxWindow* window, const DialogUnits& units) {
  const wxPoint origin = window->ConvertDialogToPixels(wxPoint(units.x, units.y));
  const wxSize size = window->ConvertDialogToPixels(wxSize(units.width, units.height));
  return {origin, size};
}

wxWindow* make_control(wxWindow* parent, const ControlTemplate& row, const wxRect& at) {
  const wxString text = wxString::FromUTF8(row.text == nullptr ? "" : row.text);
  const int id = row.id == kNoId ? wxID_ANY : row.id;
  const wxPoint position = at.GetPosition();
  const wxSize size = at.GetSize();
  switch (row.kind) {
    case ControlKind::Label: {
      const long align = (row.style & kStyleRightAlign) != 0 ? wxALIGN_RIGHT : wxALIGN_LEFT;
      auto* label = new wxStaticText(parent, id, text, position, size, align | wxST_NO_AUTORESIZE);
      label->Wrap(size.GetWidth());
      return label;
    }
    case ControlKind::GroupBox:
    case ControlKind::Frame:
      return new wxStaticBox(parent, id, text, position, size);
    case ControlKind::PushButton:
      return new wxButton(parent, id, text, position, size);
    case ControlKind::DefaultButton: {
      auto* button = new wxButton(parent, id, text, position, size);
      button->SetDefault();
      return button;
    }
    case ControlKind::CheckBox:
      return new wxCheckBox(parent, id, text, position, size);
    case ControlKind::RadioButton:
      return new wxRadioButton(parent, id, text, position, size, (row.style & kStyleGroup) != 0 ? wxRB_GROUP : 0);
    case ControlKind::Edit: {
      const long style = (row.style & kStyleReadOnly) != 0 ? wxTE_READONLY : 0;
      return new wxTextCtrl(parent, id, text, position, size, style);
    }
    case ControlKind::ComboBox:
      // The template's height is that of the opened list; the closed box keeps its natural height.
      return new wxChoice(parent, id, position, wxSize(size.GetWidth(), wxDefaultCoord));
    case ControlKind::TreeView: {
      auto* tree = new wxTreeCtrl(parent, id, position, size,
                                  wxTR_HIDE_ROOT | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN);
      tree->AddRoot(wxString());
      return tree;
    }
    case ControlKind::ProgressBar:
      return new wxGauge(parent, id, 100, position, size);
    case ControlKind::Tabs:
      return new wxNotebook(parent, id, position, size);
  }
  return nullptr;
}

}  // namespace

std::unordered_map<int, wxWindow*> build_controls(wxWindow* window, const DialogTemplate& layout) {
  std::unordered_map<int, wxWindow*> controls;
  for (const ControlTemplate& row : layout.controls) {
    wxWindow* control = make_control(window, row, pixels(window, row.rect));
    if (control == nullptr) continue;
    if ((row.style & kStyleDisabled) != 0) control->Disable();
    if (row.id != kNoId) controls[row.id] = control;
  }
  return controls;
}

}  // namespace zyn::ui
