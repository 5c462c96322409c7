#pragma once
// X errors caused by a foreign window that vanished. When a host destroys the
// X11 window a dialog is embedded in, the X server destroys the dialog's own
// windows with it, and requests the toolkit still makes on them fail. GTK ends
// the process on such an error unless it is kept non-fatal.
#include "platform/ui/window_id.h"

namespace zyn::ui {

// Installs the X error handler that lets errors about destroyed windows and
// their resources pass once a foreign parent has vanished (they keep coming
// while the toolkit lets go of its windows), and hands every other error on to
// the toolkit's own handler. Called on the UI thread after the toolkit started.
void keep_vanished_window_errors_non_fatal();

// A foreign parent window has been destroyed by its owner.
void note_vanished_foreign_window(WindowId id);

}  // namespace zyn::ui
