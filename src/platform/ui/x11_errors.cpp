#include "platform/ui/x11_errors.h"

#include <X11/Xlib.h>

#include <atomic>

namespace zyn::ui {

namespace {

XErrorHandler toolkit_handler = nullptr;
std::atomic<bool> foreign_window_vanished{false};

// Errors about resources that went with a destroyed window: the windows
// themselves, their pixmaps and graphics contexts, and the resources of X
// extensions made for them (render pictures, input selections).
bool about_destroyed_window(const XErrorEvent& error) {
  switch (error.error_code) {
    case BadWindow:
    case BadPixmap:
    case BadDrawable:
    case BadMatch:
    case BadGC:
      return true;
    default:
      return error.error_code >= FirstExtensionError;
  }
}

int on_x_error(Display* display, XErrorEvent* error) {
  if (foreign_window_vanished.load() && about_destroyed_window(*error)) return 0;
  return toolkit_handler != nullptr ? toolkit_handler(display, error) : 0;
}

}  // namespace

void keep_vanished_window_errors_non_fatal() {
  if (toolkit_handler != nullptr) return;
  toolkit_handler = XSetErrorHandler(on_x_error);
}

void note_vanished_foreign_window(WindowId) { foreign_window_vanished.store(true); }

}  // namespace zyn::ui
