#pragma once
// Builds the controls of a dialog template inside a window: one wx control per
// row, placed by converting the row's dialog units with the window's font.
#include <unordered_map>

#include "platform/ui/dialog_template.h"

class wxWindow;

namespace zyn::ui {

// Creates every control of `layout` as a child of `window`; returns the controls by id
// (rows without an id are created but not listed).
std::unordered_map<int, wxWindow*> build_controls(wxWindow* window, const DialogTemplate& layout);

}  // namespace zyn::ui
