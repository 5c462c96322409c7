#pragma once
// A window built from a dialog template: a dialog box (modal or modeless), a
// child form inside another window, or a page of a dialog. Its controls are
// reached by the ids of the template.
//
// The window system owns the windows. A Window object lives exactly as long as
// its window: when the window is destroyed (by destroy(), by its owner, or
// because a host destroyed the foreign window it sits in) the listener hears
// on_destroyed() and the Window object is deleted right after.
//
// Every function here runs on the UI thread (see ui_thread.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ui/dialog_template.h"
#include "platform/ui/window_id.h"

class wxWindow;
class wxDataViewCtrl;

namespace zyn::ui {

enum class Notification {
  Clicked,           // a push button, check box or radio button was clicked
  SelectionChanged,  // a combo box got a new selection
  FocusLost,         // an edit box lost the keyboard focus
  Activated,         // a tree item was double-clicked or Enter pressed on it
};

using ItemData = std::intptr_t;
// A tree item; null names the (hidden) root.
using TreeItem = void*;

class WindowListener {
 public:
  virtual void on_command(int /*id*/, Notification /*notification*/) {}
  // The selection of a tree changed; the data of the items (none when no item was selected).
  virtual void on_tree_selection(int /*tree_id*/, std::optional<ItemData> /*old_data*/,
                                 std::optional<ItemData> /*new_data*/) {}
  // The window is being destroyed; its Window object goes right after.
  virtual void on_destroyed() {}
  // The user asked to close a dialog box (window close button, Escape): the
  // command id it stands for, as a Cancel button.
  virtual void on_close_request(int /*command_id*/) {}

 protected:
  ~WindowListener() = default;
};

// Where a window is made: inside or owned by another window, or nowhere (a
// dialog box without owner). See parent_window.h for X11 window ids.
struct Parent {
  wxWindow* window = nullptr;
};

class Window {
 public:
  // A dialog box with caption from the template, owned by `owner` (may be
  // empty), centred, not yet shown. Null when the window could not be made.
  static Window* create_dialog(const DialogTemplate& layout, Parent owner, WindowListener& listener);
  // A child window without caption inside `parent`, not yet shown; at `rect`
  // (pixels, parent's client coordinates) or at the template's size at 0,0.
  static Window* create_child(const DialogTemplate& layout, Parent parent, const Rect* rect,
                              WindowListener& listener);

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Parent as_parent() const { return {window_}; }
  const DialogTemplate& layout() const { return layout_; }
  // The X11 window id of the window (made native if it was not yet).
  WindowId native_id() const;

  // Dialog boxes: runs the modal loop until end_modal(); returns its code.
  int run_modal();
  void end_modal(int code);
  bool is_modal() const;
  // Destroys the window now (the Window object goes with it).
  void destroy();

  void show(bool visible);
  void enable(bool enabled);
  void move(const Rect& rect);
  std::string caption() const;
  void set_caption(const std::string& text);
  // A background colour of its own, set apart from the window it sits in.
  void set_own_background();
  // The rectangle of a control in this window's client coordinates.
  Rect control_rect(int id) const;

  // Controls, by id. An id the template does not hold is ignored (reads give empty values).
  bool has_control(int id) const;
  void enable(int id, bool enabled);
  bool is_enabled(int id) const;
  void show(int id, bool visible);
  void set_text(int id, const std::string& text);
  std::string text(int id) const;
  void set_read_only(int id, bool read_only);
  // The most characters the user can type into an edit box.
  void set_max_length(int id, int characters);
  // Whether the user changed an edit box since its text was last set.
  bool modified(int id) const;
  void check(int id, bool checked);  // check boxes and radio buttons
  bool checked(int id) const;
  void set_focus(int id);

  void combo_clear(int id);
  void combo_add(int id, const std::string& text, ItemData data);
  void combo_select(int id, int index);  // -1: no selection
  int combo_selection(int id) const;     // -1: none
  std::optional<ItemData> combo_data(int id, int index) const;

  TreeItem tree_append(int id, TreeItem parent, const std::string& text, ItemData data);
  void tree_expand(int id, TreeItem item);
  void tree_select(int id, TreeItem item);
  std::optional<ItemData> tree_selection_data(int id) const;
  void tree_clear(int id);

  // Tabs: a new empty tab titled `title`, the window its page is made in
  // (its client area is the tab's); an empty parent when `id` is no tabs control.
  Parent tab_add(int id, const std::string& title);
  int tab_count(int id) const;

  void progress_range(int id, int maximum);
  void progress_position(int id, int position);

 private:
  Window(const DialogTemplate& layout, wxWindow* window, WindowListener& listener);
  ~Window() = default;
  wxWindow* control(int id) const;
  void bind_events();
  void window_destroyed();
  void tree_selection_changed(int id, wxDataViewCtrl& tree);

  const DialogTemplate& layout_;
  wxWindow* window_;
  WindowListener& listener_;
  std::unordered_map<int, wxWindow*> controls_;
  std::unordered_map<int, TreeItem> tree_selected_;  // by tree id: the item the listener last heard of
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The Window built on a wx window; null when it has none.
Window* window_of(wxWindow* window);

// Whether a dialog box's modal loop (Window::run_modal) is running. Windows
// under a running modal loop must not be destroyed: the code that runs it
// still uses them when the loop returns.
bool modal_loop_running();
// Runs `job` once no modal loop runs: right after the last one has returned
// and its caller has gone on (posted to the UI thread), or at once when none runs.
void after_modal_loops(std::function<void()> job);

}  // namespace zyn::ui
