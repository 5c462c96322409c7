/*
 * Reaches the X server through plain Xlib rather than through wx or the library: ForeignWindow
 * owns a display connection and one window on it, each free function opens a short-lived
 * Connection of its own, and x11_id goes the other way, from a wx window to its X id through GTK
 * and GDK.
 */
#include "support/foreign_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include <stdexcept>

namespace zyn::test {

ForeignWindow::ForeignWindow(int width, int height) : display_(XOpenDisplay(nullptr)) {
  // XOpenDisplay(nullptr) uses the DISPLAY environment variable; without a server the constructor
  // throws.
  if (display_ == nullptr) throw std::runtime_error("no X display");
  auto* display = static_cast<Display*>(display_);
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
  XMapWindow(display, window_);
  // XSync makes the window exist on the server before the constructor returns, so its id can be
  // handed to another connection at once.
  XSync(display, False);
}

ForeignWindow::~ForeignWindow() {
  auto* display = static_cast<Display*>(display_);
  // Skipped after destroy(), which resets window_ to 0.
  if (window_ != 0) XDestroyWindow(display, window_);
  XCloseDisplay(display);
}

void ForeignWindow::destroy() {
  auto* display = static_cast<Display*>(display_);
  XDestroyWindow(display, window_);
  XSync(display, False);
  // Zero marks the window gone so the destructor does not destroy it a second time.
  window_ = 0;
}

namespace {

// Non-copyable so the display is closed exactly once.
struct Connection {
  Connection() : display(XOpenDisplay(nullptr)) {
    if (display == nullptr) throw std::runtime_error("no X display");
  }
  ~Connection() { XCloseDisplay(display); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* display;
};

}  // namespace

std::vector<std::uintptr_t> top_level_windows_titled(const std::string& title) {
  Connection connection;
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::vector<std::uintptr_t> found;
  // Only the root's direct children are listed; if the query fails the result is empty.
  if (XQueryTree(connection.display, DefaultRootWindow(connection.display), &root, &parent, &children, &count) == 0)
    return found;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    // Children without a name are skipped; a fetched name is freed whether or not it matches.
    if (XFetchName(connection.display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found.push_back(children[i]);
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

namespace {

// A window may go between listing and asking: that error is expected here.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::vector<std::uintptr_t> viewable_windows_titled(const std::string& title) {
  std::vector<std::uintptr_t> viewable;
  Connection connection;
  for (std::uintptr_t window : top_level_windows_titled(title)) {
    XWindowAttributes attributes{};
    // The previous handler comes back only after XSync, so any error this query causes is handled
    // by ignore_error and leaves got at 0.
    const auto previous = XSetErrorHandler(ignore_error);
    const Status got = XGetWindowAttributes(connection.display, window, &attributes);
    XSync(connection.display, False);
    XSetErrorHandler(previous);
    // A window that vanished (got 0) or is not viewable is left out.
    if (got != 0 && attributes.map_state == IsViewable) viewable.push_back(window);
  }
  return viewable;
}

void request_close(std::uintptr_t window) {
  Connection connection;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  // The same ClientMessage a window manager sends; with an empty event mask X delivers it to the
  // client that created the window.
  event.xclient.message_type = XInternAtom(connection.display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection.display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(connection.display, window, False, NoEventMask, &event);
  XSync(connection.display, False);
}

std::uintptr_t x11_id(wxWindow* window) {
  // A null window, or one with no GdkWindow yet, yields 0.
  if (window == nullptr) return 0;
  GdkWindow* gdk_window = gtk_widget_get_window(window->GetHandle());
  return gdk_window == nullptr ? 0 : static_cast<std::uintptr_t>(gdk_x11_window_get_xid(gdk_window));
}

}  // namespace zyn::test
