#pragma once
// A window of a plain X11 program (no toolkit), on a connection of its own to
// the X server: the kind of parent a host of another toolkit hands the dialog.
#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

namespace zyn::test {

class ForeignWindow {
 public:
  ForeignWindow(int width, int height);  // created and mapped
  ~ForeignWindow();
  ForeignWindow(const ForeignWindow&) = delete;
  ForeignWindow& operator=(const ForeignWindow&) = delete;

  std::uintptr_t id() const { return window_; }
  // Destroys the window as its owner does, and waits until the server did.
  void destroy();

 private:
  void* display_;
  unsigned long window_ = 0;
};

// The top-level X11 windows (of any process) whose title is `title`.
std::vector<std::uintptr_t> top_level_windows_titled(const std::string& title);
// Those of them that are mapped and viewable, asked on a connection of this
// thread's own (no event reaches the windows' program).
std::vector<std::uintptr_t> viewable_windows_titled(const std::string& title);
// Asks a top-level window of any process to close, as a window manager's close
// button does (WM_DELETE_WINDOW).
void request_close(std::uintptr_t window);

// UI thread: the X11 id of a wx window; 0 for null.
std::uintptr_t x11_id(wxWindow* window);

}  // namespace zyn::test
