/*
 * Blocks until an X11 window goes away or a stop signal arrives. It selects structure events on
 * the window and polls the display connection beside the StopSignal descriptor. Events that Xlib
 * has already queued are drained before each poll, because poll sees only socket data not yet
 * read.
 */
#include "window_watch.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <memory>

#include "stop_signal.h"

namespace zyn::cli {

namespace {

// A window destroyed between two requests answers with an error; that is an answer, not a failure.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool wait_until_destroyed(std::uintptr_t window) {
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_error);
  StopSignal stop;
  const auto id = static_cast<::Window>(window);
  XSelectInput(display.get(), id, StructureNotifyMask);
  XWindowAttributes attributes{};
  // Input is selected before this check, so a window destroyed just after it still queues a
  // DestroyNotify.
  if (XGetWindowAttributes(display.get(), id, &attributes) == 0) return true;  // gone already
  pollfd watched[] = {{ConnectionNumber(display.get()), POLLIN, 0}, {stop.descriptor(), POLLIN, 0}};
  while (true) {
    while (XPending(display.get()) > 0) {
      XEvent event;
      XNextEvent(display.get(), &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == id) return true;
    }
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return true;
    if ((watched[1].revents & POLLIN) != 0) return true;
  }
}

}  // namespace zyn::cli
