#pragma once
// The parent a host names by an X11 window id. The id of a window of this
// process's own wx application (a wx host's frame, or a window the platform
// made) is that wx window. Any other id is a foreign parent: a window of
// another toolkit or of a plain X11 program, wrapped so dialogs can be embedded
// in it. A foreign parent is watched: when its owner destroys it, every window
// made inside it is destroyed too (their Window objects hear on_destroyed()).
#include "platform/ui/window.h"
#include "platform/ui/window_id.h"

namespace zyn::ui {

// The parent for an id: empty for 0 or for an id that names no window. UI thread only.
Parent parent_from_id(WindowId id);

}  // namespace zyn::ui
