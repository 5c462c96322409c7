#pragma once
// X errors caused by a foreign window that vanished. When a host destroys the
// X11 window a dialog is embedded in, the X server destroys the dialog's own
// windows with it, and the requests the toolkit still makes on them (drawing,
// focus, freeing its render pictures) fail. GTK ends the process on an X error
// nobody expected. The server reports the inner windows' end before the
// foreign window's, so the errors cannot be told from others in advance: while
// any foreign parent is in use, and until the toolkit has let go of the windows
// of the last one, X errors are trapped (kept non-fatal) the way the toolkit
// traps its own expected errors.
namespace zyn::ui {

// A foreign parent is about to be used (UI thread).
void foreign_parent_in_use();
// A foreign parent is gone (UI thread); the trap ends once the last one's
// windows have been let go of.
void foreign_parent_gone();

}  // namespace zyn::ui
