/*
 * Turns each row of a dialog template into a wx control under a window. The row's dialog-unit
 * rectangle is converted to pixels with that window's font, and the kind picks the wx class and
 * style bits. The name from accessible_name is then set on the widgets that assistive technology
 * reads. build_controls returns the controls that have ids so that the window's code can find
 * them.
 */
#include "platform/ui/template_controls.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/dataview.h>

#include "platform/ui/accessible_name.h"
#include "platform/ui/tree_model.h"

namespace zyn::ui {

namespace {

// Position and size are converted separately, and both depend on the window's current font.
wxRect pixels(wxWindow* window, const DialogUnits& units) {
  const wxPoint origin = window->ConvertDialogToPixels(wxPoint(units.x, units.y));
  const wxSize size = window->ConvertDialogToPixels(wxSize(units.width, units.height));
  return {origin, size};
}

wxWindow* make_control(wxWindow* parent, const ControlTemplate& row, const wxRect& at) {
  const wxString text = wxString::FromUTF8(row.text == nullptr ? "" : row.text);
  // Rows with kNoId get a toolkit-chosen id and are never listed by id.
  const int id = row.id == kNoId ? wxID_ANY : row.id;
  const wxPoint position = at.GetPosition();
  const wxSize size = at.GetSize();
  switch (row.kind) {
    case ControlKind::Label: {
      const long align = (row.style & kStyleRightAlign) != 0 ? wxALIGN_RIGHT : wxALIGN_LEFT;
      auto* label = new wxStaticText(parent, id, text, position, size, align | wxST_NO_AUTORESIZE);
      // Wrapping at the template width breaks long text inside the rectangle, and
      // wxST_NO_AUTORESIZE keeps the size the template gave.
      label->Wrap(size.GetWidth());
      return label;
    }
    case ControlKind::GroupBox:
    case ControlKind::Frame:
      // Group boxes and untitled frames both become static boxes; only their text differs.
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
      // kStyleGroup starts a new radio group, so the buttons that follow belong to it until the
      // next row that carries the style.
      return new wxRadioButton(parent, id, text, position, size, (row.style & kStyleGroup) != 0 ? wxRB_GROUP : 0);
    case ControlKind::Edit: {
      const long style = (row.style & kStyleReadOnly) != 0 ? wxTE_READONLY : 0;
      return new wxTextCtrl(parent, id, text, position, size, style);
    }
    case ControlKind::ComboBox:
      // The template's height is that of the opened list; the closed box keeps its natural height.
      return new wxChoice(parent, id, position, wxSize(size.GetWidth(), wxDefaultCoord));
    case ControlKind::TreeView: {
      // The toolkit's own tree view with one text column, which assistive technology reads item by item.
      auto* tree = new wxDataViewCtrl(parent, id, position, size, wxDV_NO_HEADER | wxDV_SINGLE | wxBORDER_SUNKEN);
      auto* model = new TreeModel;
      tree->AssociateModel(model);
      model->DecRef();  // the control holds it
      tree->AppendTextColumn(wxString(), 0, wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
      return tree;
    }
    case ControlKind::ProgressBar:
      // The gauge runs from 0 to 100, so its value is a percentage.
      return new wxGauge(parent, id, 100, position, size);
    case ControlKind::Tabs:
      return new wxNotebook(parent, id, position, size);
  }
  // This is reached only for a kind outside the enum, and build_controls then skips the row.
  return nullptr;
}

// The toolkit widget that takes the keyboard focus for the control.
GtkWidget* focus_widget(wxWindow* control) {
  // For a data view the inner GtkTreeView is the widget that takes the focus, rather than the
  // outer handle.
  if (auto* tree = dynamic_cast<wxDataViewCtrl*>(control)) return tree->GtkGetTreeView();
  return control->GetHandle();
}

}  // namespace

// The tree view and the scroll pane around it both take the focus: both get the name.
void name_control(wxWindow* control, const std::string& name) {
  if (name.empty()) return;
  if (GtkWidget* widget = focus_widget(control)) atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
  // For any other control the outer handle is the focus widget itself, so it is named only once.
  if (GtkWidget* outer = control->GetHandle(); outer != nullptr && outer != focus_widget(control))
    atk_object_set_name(gtk_widget_get_accessible(outer), name.c_str());
}

std::unordered_map<int, wxWindow*> build_controls(wxWindow* window, const DialogTemplate& layout) {
  std::unordered_map<int, wxWindow*> controls;
  for (const ControlTemplate& row : layout.controls) {
    wxWindow* control = make_control(window, row, pixels(window, row.rect));
    if (control == nullptr) continue;
    // The name is derived from the whole layout, since it depends on neighbouring rows such as
    // group boxes and labels.
    name_control(control, accessible_name(layout, row));
    if ((row.style & kStyleDisabled) != 0) control->Disable();
    // A repeated id keeps the control of its last row.
    if (row.id != kNoId) controls[row.id] = control;
  }
  return controls;
}

}  // namespace zyn::ui
