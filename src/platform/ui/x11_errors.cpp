#include "platform/ui/x11_errors.h"

#include <gdk/gdkx.h>
#include <wx/app.h>

namespace zyn::ui {

namespace {

int parents_in_use = 0;

}  // namespace

void foreign_parent_in_use() {
  if (parents_in_use++ == 0) gdk_x11_display_error_trap_push(gdk_display_get_default());
}

void foreign_parent_gone() {
  if (parents_in_use == 0 || --parents_in_use != 0) return;
  // Later, after the toolkit has let go of the windows the parent took along.
  wxTheApp->CallAfter([] {
    if (parents_in_use != 0) return;
    GdkDisplay* display = gdk_display_get_default();
    gdk_display_sync(display);
    gdk_x11_display_error_trap_pop_ignored(display);
  });
}

}  // namespace zyn::ui
