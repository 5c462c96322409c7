#pragma once
// Dialog templates as data: a window's caption and size and the controls it
// holds, each with its id, kind, text and rectangle in dialog units (a quarter
// of the average character width across, an eighth of the character height
// down). The window platform builds real controls from these tables; the code
// behind a window reaches its controls by their ids.
#include <cstdint>
#include <span>

namespace zyn::ui {

// The id of a control that nobody looks up (labels, group frames).
inline constexpr int kNoId = -1;

enum class ControlKind {
  Label,          // static text; long texts wrap at the rectangle's width
  GroupBox,       // a titled frame around other controls
  Frame,          // an etched frame without title (a placeholder for other windows)
  PushButton,
  DefaultButton,  // the push button that Enter presses
  CheckBox,
  RadioButton,
  Edit,           // a one-line text box
  ComboBox,       // a drop-down list to choose one entry from
  TreeView,
  ProgressBar,
  Tabs,           // a notebook: one tab per page window added to it
};

// Styles a control can carry, combined with |.
enum ControlStyle : unsigned {
  kStyleNone = 0,
  kStyleGroup = 1u << 0,     // starts a new group of radio buttons
  kStyleReadOnly = 1u << 1,  // an edit box the user cannot type in
  kStyleDisabled = 1u << 2,  // created disabled
  kStyleRightAlign = 1u << 3,
};

struct DialogUnits {
  int x, y, width, height;
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;  // UTF-8
  DialogUnits rect;
  unsigned style = kStyleNone;
  // What assistive technology calls the control, where its layout does not
  // tell (see accessible_name.h); null to derive it from the layout.
  const char* name = nullptr;
};

struct DialogTemplate {
  int id;               // the template's number
  const char* caption;  // UTF-8; dialog boxes show it as their title
  int width, height;    // dialog units
  std::span<const ControlTemplate> controls;
};

}  // namespace zyn::ui
