#include "platform/ui/parent_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/nativewin.h>
#include <wx/toplevel.h>

#include <unordered_map>

#include "platform/ui/x11_errors.h"

namespace zyn::ui {

namespace {

// The X11 id of a wx window, without making a window native that is not.
WindowId own_native_id(wxWindow* window) {
  GtkWidget* widget = window->GetHandle();
  if (widget == nullptr || !gtk_widget_get_realized(widget)) return 0;
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window) || !gdk_window_has_native(gdk_window)) return 0;
  return static_cast<WindowId>(gdk_x11_window_get_xid(gdk_window));
}

wxWindow* find_own(wxWindow* window, WindowId id) {
  if (own_native_id(window) == id) return window;
  for (wxWindow* child : window->GetChildren()) {
    if (wxWindow* found = find_own(child, id)) return found;
  }
  return nullptr;
}

// A foreign window that dialogs are embedded in. When its owner destroys it,
// the container destroys itself and everything inside.
class ForeignParent final : public wxNativeContainerWindow {
 public:
  explicit ForeignParent(WindowId id) : id_(id) { foreign_parent_in_use(); }
  bool wrap() { return Create(static_cast<wxNativeContainerWindowId>(id_)); }
  ~ForeignParent() override;

  // The host placed its window; what is embedded keeps the rectangle it was given
  // (a top-level window would stretch its only child over its whole area).
  bool Layout() override { return true; }

 private:
  WindowId id_;
};

std::unordered_map<WindowId, ForeignParent*>& foreign_parents() {
  static std::unordered_map<WindowId, ForeignParent*> parents;
  return parents;
}

ForeignParent::~ForeignParent() {
  foreign_parents().erase(id_);
  foreign_parent_gone();
}

// Whether the X server knows a window by this id.
bool window_exists(WindowId id) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  XWindowAttributes attributes{};
  const Status status = XGetWindowAttributes(display, static_cast<::Window>(id), &attributes);
  return gdk_x11_display_error_trap_pop(gdk_display) == 0 && status != 0;
}

wxWindow* foreign_parent(WindowId id) {
  if (auto found = foreign_parents().find(id); found != foreign_parents().end()) return found->second;
  if (!window_exists(id)) return nullptr;
  auto* parent = new ForeignParent(id);
  if (!parent->wrap()) {
    delete parent;
    return nullptr;
  }
  // The container must hear when the owner destroys the window.
  if (GdkWindow* gdk_window = gtk_widget_get_window(parent->GetHandle()))
    gdk_window_set_events(gdk_window, static_cast<GdkEventMask>(gdk_window_get_events(gdk_window) | GDK_STRUCTURE_MASK));
  foreign_parents()[id] = parent;
  return parent;
}

}  // namespace

Parent parent_from_id(WindowId id) {
  if (id == 0) return {};
  for (wxWindow* top : wxTopLevelWindows) {
    if (dynamic_cast<ForeignParent*>(top) != nullptr) continue;
    if (wxWindow* own = find_own(top, id)) return {own};
  }
  return {foreign_parent(id)};
}

}  // namespace zyn::ui
