#pragma once
// The interface every page of the settings dialog implements. The dialog makes
// a page when its tree item is first selected (Init, then Create), hides and
// shows it while the user moves between items, hands it the update targets
// (SetUpdateMode) whenever they change, and on OK/Save asks it to write its
// values (Apply). A page keeps its controls, with the user's edits, until the
// dialog ends; deleting the page object is its destroy operation (its window,
// a child of the dialog, goes with the dialog).
#include <cstdint>
#include <string>

#include "platform/ui/window.h"
#include "wnt_dll/settings/settings_bridge.h"
#include "wnt_dll/settings/update_mask.h"

namespace zyn::settings {

class SettingsPage {
 public:
  virtual ~SettingsPage() = default;
  // Remembers the device and the value source (2: show stored values, where a page honours it).
  virtual void Init(const SettingsDevice& device, std::int32_t value_source) = 0;
  // Makes the page window inside `parent` at `rect`; the page's own
  // initialisation runs here and ends with Load and with the window enabled
  // only when the device was opened with control access. False: no window.
  virtual bool Create(ui::Window& parent, const ui::Rect& rect) = 0;
  // Destroys the page window if it still exists.
  virtual void DestroyWindow() = 0;
  virtual void Show(bool show) = 0;
  virtual void Move(const ui::Rect& rect) = 0;
  // Fills the controls from the device's property values.
  virtual void Load(std::int32_t value_source) = 0;
  // Writes the page's values to the targets of `mask`; true on success.
  virtual bool Apply(UpdateMask mask) = 0;
  // Adapts the controls to the chosen targets.
  virtual void SetUpdateMode(UpdateMask mask) = 0;
  // Why the dialog must not close now (work the page runs would be cut off);
  // empty when it may close.
  virtual std::string CloseRefusal() const { return {}; }
};

}  // namespace zyn::settings
