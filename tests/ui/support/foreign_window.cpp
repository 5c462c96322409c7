#include "support/foreign_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include <stdexcept>

namespace zyn::test {

ForeignWindow::ForeignWindow(int width, int height) : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("no X display");
  auto* display = static_cast<Display*>(display_);
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
  XMapWindow(display, window_);
  XSync(display, False);
}

ForeignWindow::~ForeignWindow() {
  auto* display = static_cast<Display*>(display_);
  if (window_ != 0) XDestroyWindow(display, window_);
  XCloseDisplay(display);
}

void ForeignWindow::destroy() {
  auto* display = static_cast<Display*>(display_);
  XDestroyWindow(display, window_);
  XSync(display, False);
  window_ = 0;
}

std::uintptr_t x11_id(wxWindow* window) {
  if (window == nullptr) return 0;
  GdkWindow* gdk_window = gtk_widget_get_window(window->GetHandle());
  return gdk_window == nullptr ? 0 : static_cast<std::uintptr_t>(gdk_x11_window_get_xid(gdk_window));
}

}  // namespace zyn::test
