#pragma once
// The names assistive technology (a screen reader, a switch device) gives the
// controls of a dialog template: what a sighted user reads from the layout.
// A control without text of its own (a bit's check box, an edit box, a drop-down
// list) is named by the titled group it sits in, the label on its left and the
// label heading its column: "Port 0 Channel State Bit7". A check box or radio
// button with its own text inside a titled group is named by both, since the
// same text repeats from group to group: "Channel 8 Rising Edge". A template
// row may name its control itself where the layout does not tell.
#include <string>

#include "platform/ui/dialog_template.h"

namespace zyn::ui {

// The name of `control` (a row of `layout`); empty when the toolkit's own
// (the control's text) already says it, or for rows nobody reaches by keyboard.
std::string accessible_name(const DialogTemplate& layout, const ControlTemplate& control);

}  // namespace zyn::ui
