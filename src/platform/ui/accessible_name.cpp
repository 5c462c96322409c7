/*
 * Derives the name a screen reader gives a dialog control from the template's geometry alone.
 * Spans of dialog units decide which titled group box encloses a control, which label sits on its
 * row to the left, and which label heads its column. accessible_name tries, in order, the row's
 * explicit name, the control's kind and its own text. Otherwise it joins the group, the row label
 * and the column heading with spaces.
 */
#include "platform/ui/accessible_name.h"

#include <optional>
#include <string_view>

namespace zyn::ui {

namespace {

struct Span {
  // Both ends count: x 10 with width 20 spans 10 to 29, with middle 19.
  int first, last;  // inclusive
};

Span across(const DialogUnits& r) { return {r.x, r.x + r.width - 1}; }
Span down(const DialogUnits& r) { return {r.y, r.y + r.height - 1}; }
int middle(const Span& s) { return (s.first + s.last) / 2; }
bool holds(const Span& s, int at) { return s.first <= at && at <= s.last; }

bool has_text(const ControlTemplate& row) { return row.text != nullptr && *row.text != '\0'; }

// Only the inner rectangle's centre point is tested, so a control that overhangs a frame edge
// still counts as inside.
bool contains(const DialogUnits& outer, const DialogUnits& inner) {
  return holds(across(outer), middle(across(inner))) && holds(down(outer), middle(down(inner)));
}

// The smallest titled group box around `control`; null when none.
const ControlTemplate* group_of(const DialogTemplate& layout, const ControlTemplate& control) {
  const ControlTemplate* found = nullptr;
  for (const ControlTemplate& row : layout.controls) {
    if (row.kind != ControlKind::GroupBox || !has_text(row) || &row == &control) continue;
    if (!contains(row.rect, control.rect)) continue;
    // Of nested group boxes, the one with the least area wins; on a tie the earlier row stays.
    if (found == nullptr || row.rect.width * row.rect.height < found->rect.width * found->rect.height) found = &row;
  }
  return found;
}

bool is_label_beside(const ControlTemplate& row, const ControlTemplate* group, const DialogTemplate& layout) {
  // The label must belong to the same innermost group as the control (both null outside any
  // group), so a label in a neighbouring group box is never used.
  return row.kind == ControlKind::Label && has_text(row) && group_of(layout, row) == group;
}

// The label on the control's row to its left: the nearest one that ends with a
// colon (a caption, rather than a unit such as "0x"), else the nearest one.
const ControlTemplate* row_label(const DialogTemplate& layout, const ControlTemplate& control,
                                 const ControlTemplate* group) {
  const ControlTemplate* nearest = nullptr;
  const ControlTemplate* captioned = nullptr;
  const int row_middle = middle(down(control.rect));
  for (const ControlTemplate& row : layout.controls) {
    if (!is_label_beside(row, group, layout) || !holds(down(row.rect), row_middle)) continue;
    // The label must end before the control's x plus 2, which allows an overlap of up to one unit;
    // a label lying further right is skipped.
    if (across(row.rect).last >= control.rect.x + 2) continue;
    // A larger x means closer to the control.
    if (nearest == nullptr || row.rect.x > nearest->rect.x) nearest = &row;
    const std::string_view text(row.text);
    if (text.ends_with(':') && (captioned == nullptr || row.rect.x > captioned->rect.x)) captioned = &row;
  }
  return captioned != nullptr ? captioned : nearest;
}

// The label just above the control that spans its middle: a column heading.
const ControlTemplate* column_heading(const DialogTemplate& layout, const ControlTemplate& control,
                                      const ControlTemplate* group) {
  constexpr int kNearest = 6;  // dialog units between a heading and its column's first control
  const ControlTemplate* found = nullptr;
  const int column_middle = middle(across(control.rect));
  for (const ControlTemplate& row : layout.controls) {
    if (!is_label_beside(row, group, layout) || !holds(across(row.rect), column_middle)) continue;
    // The gap counts the empty dialog units between the label's bottom and the control's top: a
    // label at y 20 with height 8 ends at 27, so a control at y 30 has a gap of 2.
    const int gap = control.rect.y - (down(row.rect).last + 1);
    if (gap < 0 || gap > kNearest) continue;
    // The lowest label within range is the closest heading.
    if (found == nullptr || row.rect.y > found->rect.y) found = &row;
  }
  return found;
}

void add(std::string& name, std::string_view part) {
  // Only one trailing colon is removed, and a part left empty adds nothing, so the name never
  // holds a double space.
  if (part.ends_with(':')) part.remove_suffix(1);
  if (part.empty()) return;
  if (!name.empty()) name += ' ';
  name += part;
}

bool reached_by_keyboard(ControlKind kind) {
  switch (kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::TreeView:
    case ControlKind::ProgressBar:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string accessible_name(const DialogTemplate& layout, const ControlTemplate& control) {
  if (control.name != nullptr) return control.name;
  // Kinds outside the keyboard list, such as labels, frames, buttons and tabs, get no derived
  // name.
  if (!reached_by_keyboard(control.kind)) return {};
  const ControlTemplate* group = group_of(layout, control);
  std::string name;
  if (group != nullptr) add(name, group->text);
  if (has_text(control)) {
    // A control with its own text is left to the toolkit unless it is a check box or radio button
    // inside a titled group, which is named by the group plus its text.
    if (group == nullptr || (control.kind != ControlKind::CheckBox && control.kind != ControlKind::RadioButton))
      return {};
    add(name, control.text);
    return name;
  }
  if (const ControlTemplate* label = row_label(layout, control, group)) add(name, label->text);
  if (const ControlTemplate* heading = column_heading(layout, control, group)) add(name, heading->text);
  return name;
}

}  // namespace zyn::ui
