#pragma once
// Builds the controls of a dialog template inside a window: one wx control per
// row, placed by converting the row's dialog units with the window's font.
#include <string>
#include <unordered_map>

#include "platform/ui/dialog_template.h"

class wxWindow;

namespace zyn::ui {

// Creates every control of `layout` as a child of `window`; returns the controls by id
// (rows without an id are created but not listed).
std::unordered_map<int, wxWindow*> build_controls(wxWindow* window, const DialogTemplate& layout);

// Gives a control (or a window that can take the focus) the name assistive
// technology reads for it; an empty name leaves the toolkit's own.
void name_control(wxWindow* control, const std::string& name);

}  // namespace zyn::ui
