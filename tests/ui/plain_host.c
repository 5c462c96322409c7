/* A plain C host of the library, with no toolkit: it opens board 0 and shows
 * the settings dialog in all three forms - modal (ended by a helper thread with
 * the close request a window manager sends), modeless (closed the same way), and
 * embedded in an X11 window of its own that it then destroys. It prints one
 * line per step and exits 0 when every step went as a host expects. */
#include <X11/Xlib.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "zyn48io.h"

static const char kCaption[] = "Kestrano TMQ-6608RX Setting";

static void pause_ms(long ms) {
  struct timespec delay = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&delay, NULL);
}

/* The top-level window titled kCaption; 0 when there is none. */
static Window find_dialog(Display* display) {
  Window root, parent, *children = NULL, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = NULL;
    if (XFetchName(display, children[i], &name) && name != NULL) {
      if (strcmp(name, kCaption) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children != NULL) XFree(children);
  return found;
}

static void request_close(Display* display, Window window) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

/* Waits for the dialog and asks it to close, again as long as it is there (a
 * request that reaches a window still being set up may go unheard); 1 when it
 * came and went within 120 s. */
static int close_dialog(Display* display) {
  int seen = 0;
  for (int i = 0; i < 1200; ++i) {
    Window dialog = find_dialog(display);
    if (dialog == 0 && seen) return 1;
    if (dialog != 0) {
      seen = 1;
      if (i % 20 == 0) request_close(display, dialog);
    }
    pause_ms(100);
  }
  return 0;
}

static void* closer(void* display) { return (void*)(long)close_dialog((Display*)display); }

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    puts("no X display");
    return 1;
  }
  ZynHandle device = NULL;
  ZynResult result = ZynDeviceOpen(0, ZYN_OPEN_CONTROL, &device);
  printf("open 0x%08X\n", result);
  if (result != ZYN_RESULT_OK) return 1;
  int failures = 0;

  pthread_t thread;
  pthread_create(&thread, NULL, closer, display);
  ZynWindow window = 7;
  result = ZynDeviceShowConfigDlgBox(device, 0, NULL, 0, 1, &window);
  void* closed = NULL;
  pthread_join(thread, &closed);
  printf("modal 0x%08X window %lu closed %ld\n", result, (unsigned long)window, (long)closed);
  failures += result != ZYN_RESULT_OK || window != 0 || closed == NULL;

  result = ZynDeviceShowConfigDlgBox(device, 0, NULL, 0, 0, &window);
  const int modeless_closed = result == ZYN_RESULT_OK && close_dialog(display);
  printf("modeless 0x%08X window %s closed %d\n", result, window != 0 ? "given" : "none", modeless_closed);
  failures += result != ZYN_RESULT_OK || window == 0 || !modeless_closed;

  Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 800, 0, 0, 0xFFFFFF);
  XMapWindow(display, parent);
  XSync(display, False);
  const ZynRect rect = {10, 10, 910, 710};
  result = ZynDeviceShowConfigDlgBox(device, (ZynWindow)parent, &rect, 0, 0, &window);
  printf("embedded 0x%08X window %s\n", result, window != 0 ? "given" : "none");
  failures += result != ZYN_RESULT_OK || window == 0;
  pause_ms(300);
  XDestroyWindow(display, parent);
  XSync(display, False);
  pause_ms(300);

  /* The library still serves the host after its parent went away. */
  pthread_create(&thread, NULL, closer, display);
  result = ZynDeviceShowConfigDlgBox(device, 0, NULL, 0, 1, &window);
  pthread_join(thread, &closed);
  printf("modal again 0x%08X closed %ld\n", result, (long)closed);
  failures += result != ZYN_RESULT_OK || closed == NULL;

  ZynDeviceClose(device);
  XCloseDisplay(display);
  printf("%s\n", failures == 0 ? "done" : "failed");
  return failures == 0 ? 0 : 1;
}
