/*
 * Builds Window objects on wx windows made from dialog templates: dialog boxes, hidden child
 * panels and tab pages. A file-wide map from wx window to Window lets window_of find the object.
 * The constructor registers it, builds the controls from the template and binds handlers that turn
 * button, choice, tree and edit-focus events into listener calls. Every handler checks a shared
 * alive flag, and the window's own destroy event clears that flag, unregisters the object and
 * deletes it. A counter of running modal loops holds jobs from after_modal_loops until the last
 * run_modal has returned.
 */
#include "platform/ui/window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

#include "platform/ui/template_controls.h"
#include "platform/ui/tree_model.h"

namespace zyn::ui {

namespace {

// The Window of each wx window built from a template (UI thread only).
std::unordered_map<wxWindow*, Window*>& windows() {
  // Entries are added by the Window constructor and removed in window_destroyed, so a destroyed
  // window is never found here.
  static std::unordered_map<wxWindow*, Window*> map;
  return map;
}

// `running` counts nested run_modal calls; `waiting` keeps the jobs that after_modal_loops could
// not run at once.
struct ModalLoops {
  int running = 0;
  std::vector<std::function<void()>> waiting;
};

ModalLoops& modal_loops() {
  static ModalLoops loops;
  return loops;
}

// Null when the tree has no model or its model is not a TreeModel.
TreeModel* model_of(wxDataViewCtrl& tree) { return dynamic_cast<TreeModel*>(tree.GetModel()); }

std::optional<ItemData> item_data(wxDataViewCtrl& tree, const wxDataViewItem& item) {
  TreeModel* model = model_of(tree);
  // No selection gives an item that is not ok, so the listener hears "none" for it.
  if (!item.IsOk() || model == nullptr) return std::nullopt;
  return model->data(item);
}

// Tab follows what the eye reads: a window made after its siblings (a page
// made when first shown) moves before the first sibling that lies below it,
// or level with it and to its right.
void place_in_reading_order(wxWindow* window) {
  // Siblings are tested in the parent's child order, and the window moves before the first match,
  // not the nearest one. For example, a page at (0,50) with siblings at (0,0) and (0,100) goes
  // before the second. With no match it stays last in the tab order.
  const wxPoint at = window->GetPosition();
  for (wxWindow* sibling : window->GetParent()->GetChildren()) {
    // Top-level siblings are skipped because they lie outside the parent's tab chain.
    if (sibling == window || sibling->IsTopLevel()) continue;
    const wxPoint other = sibling->GetPosition();
    if (other.y > at.y || (other.y == at.y && other.x > at.x)) {
      window->MoveBeforeInTabOrder(sibling);
      return;
    }
  }
}

wxString wide(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

template <class Control>
Control* as(wxWindow* window) {
  return dynamic_cast<Control*>(window);
}

wxSize template_size(wxWindow* window, const DialogTemplate& layout) {
  // Template sizes are in dialog units, which scale with the window's font.
  return window->ConvertDialogToPixels(wxSize(layout.width, layout.height));
}

}  // namespace

Window::Window(const DialogTemplate& layout, wxWindow* window, WindowListener& listener)
    : layout_(layout), window_(window), listener_(listener) {
  // The map entry comes first, and bind_events runs after the controls exist because edit boxes
  // get their own focus handlers.
  windows()[window_] = this;
  controls_ = build_controls(window_, layout_);
  bind_events();
}

Window* Window::create_dialog(const DialogTemplate& layout, Parent owner, WindowListener& listener) {
  auto* dialog = new wxDialog(owner.window, wxID_ANY, wxString::FromUTF8(layout.caption), wxDefaultPosition,
                              wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                              wxString::Format("template-%d", layout.id));
  dialog->SetClientSize(template_size(dialog, layout));
  auto* window = new Window(layout, dialog, listener);
  // Escape and the window's close button stand for Cancel; the listener decides.
  auto alive = window->alive_;
  dialog->Bind(wxEVT_CHAR_HOOK, [window, alive](wxKeyEvent& event) {
    // Escape is consumed here and not skipped, so the dialog's default Escape handling never
    // closes it.
    if (*alive && event.GetKeyCode() == WXK_ESCAPE) {
      window->listener_.on_close_request(2);
      return;
    }
    event.Skip();
  });
  dialog->Bind(wxEVT_CLOSE_WINDOW, [window, alive](wxCloseEvent& event) {
    // A close that cannot be vetoed, or one after the Window is gone, takes the default path and
    // the window closes.
    if (!*alive || !event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    window->listener_.on_close_request(2);
  });
  dialog->Centre();
  return window;
}

Window* Window::create_child(const DialogTemplate& layout, Parent parent, const Rect* rect,
                             WindowListener& listener) {
  // No panel is made without a parent.
  if (parent.window == nullptr) return nullptr;
  auto* panel = new wxPanel(parent.window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                            wxString::Format("template-%d", layout.id));
  // It stays hidden until show(true).
  panel->Hide();
  if (rect != nullptr) {
    panel->SetSize(rect->left, rect->top, rect->width(), rect->height());
  } else {
    panel->SetSize(template_size(panel, layout));
  }
  // This must run after sizing, because it compares positions.
  place_in_reading_order(panel);
  name_control(panel, layout.caption);  // a page without controls that take the focus takes it itself
  return new Window(layout, panel, listener);
}

void Window::bind_events() {
  // Children die after the window's destroy event and may still send events:
  // every handler first asks whether this object still lives.
  auto alive = alive_;
  auto clicked = [this, alive](wxCommandEvent& event) {
    // Events rise from nested windows such as child forms and pages, and their ids may clash with
    // this template's ids. Only the control this window built under that id is handled; any other
    // event is skipped so it reaches its own window.
    if (!*alive || control(event.GetId()) != event.GetEventObject()) {
      event.Skip();
      return;
    }
    listener_.on_command(event.GetId(), Notification::Clicked);
  };
  // One handler serves all three clickable kinds, so each of them reports Clicked.
  window_->Bind(wxEVT_BUTTON, clicked);
  window_->Bind(wxEVT_CHECKBOX, clicked);
  window_->Bind(wxEVT_RADIOBUTTON, clicked);
  window_->Bind(wxEVT_CHOICE, [this, alive](wxCommandEvent& event) {
    if (!*alive || control(event.GetId()) != event.GetEventObject()) {
      event.Skip();
      return;
    }
    listener_.on_command(event.GetId(), Notification::SelectionChanged);
  });
  window_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this, alive](wxDataViewEvent& event) {
    auto* tree = *alive ? as<wxDataViewCtrl>(control(event.GetId())) : nullptr;
    if (tree == nullptr || tree != event.GetEventObject()) {
      event.Skip();
      return;
    }
    tree_selection_changed(event.GetId(), *tree);
  });
  window_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this, alive](wxDataViewEvent& event) {
    auto* tree = *alive ? as<wxDataViewCtrl>(control(event.GetId())) : nullptr;
    if (tree == nullptr || tree != event.GetEventObject()) {
      event.Skip();
      return;
    }
    listener_.on_command(event.GetId(), Notification::Activated);
  });
  // Focus-loss events do not rise to the parent, so each edit box is bound directly. Skip keeps
  // the default focus handling.
  for (auto& [id, control] : controls_) {
    if (auto* edit = as<wxTextCtrl>(control)) {
      edit->Bind(wxEVT_KILL_FOCUS, [this, alive, id](wxFocusEvent& event) {
        event.Skip();
        if (*alive) listener_.on_command(id, Notification::FocusLost);
      });
    }
  }
  window_->Bind(wxEVT_DESTROY, [this, alive](wxWindowDestroyEvent& event) {
    event.Skip();
    // Destroy events of other windows that reach this handler are ignored.
    if (*alive && event.GetEventObject() == window_) window_destroyed();
  });
}

// A tree keeps one item selected once it had one (as the settings pages need):
// a selection the user cleared (Ctrl+click) goes back to the item it had.
void Window::tree_selection_changed(int id, wxDataViewCtrl& tree) {
  // The first lookup stores null, so `before` is not ok until an item has been reported.
  const wxDataViewItem before(tree_selected_[id]);
  const wxDataViewItem now = tree.GetSelection();
  if (!now.IsOk() && before.IsOk()) {
    // The earlier item is selected again and nothing is reported, since the listener already knows
    // it.
    tree.Select(before);
    return;
  }
  // A repeated event for the same item reports nothing.
  if (now == before) return;
  tree_selected_[id] = now.GetID();
  // On the first selection the listener gets no old data and the new item's data.
  listener_.on_tree_selection(id, item_data(tree, before), item_data(tree, now));
}

void Window::window_destroyed() {
  *alive_ = false;
  windows().erase(window_);
  listener_.on_destroyed();
  delete this;
}

Window* window_of(wxWindow* window) {
  const auto found = windows().find(window);
  return found == windows().end() ? nullptr : found->second;
}

WindowId Window::native_id() const {
  GtkWidget* widget = window_->GetHandle();
  if (widget == nullptr) return 0;
  // Realizing creates the native window, so an id exists even before the window is shown.
  if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // On another GDK backend there is no X11 id, and 0 is returned.
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
  return static_cast<WindowId>(gdk_x11_window_get_xid(gdk_window));
}

int Window::run_modal() {
  auto* dialog = as<wxDialog>(window_);
  // Only dialog boxes run a modal loop, and a child panel gets -1.
  if (dialog == nullptr) return -1;
  ModalLoops& loops = modal_loops();
  ++loops.running;
  const int code = dialog->ShowModal();
  if (--loops.running == 0 && !loops.waiting.empty()) {
    // The jobs are posted rather than run here, so the caller of run_modal finishes with its
    // windows first.
    wxTheApp->CallAfter([] {
      if (modal_loops().running != 0) return;  // another loop began meanwhile: it runs them when it ends
      // Moving the jobs out before running them means a job that calls after_modal_loops adds to a
      // fresh list. If a job starts a new loop, later jobs wait for that loop to end.
      std::vector<std::function<void()>> jobs = std::move(modal_loops().waiting);
      modal_loops().waiting.clear();
      for (const auto& job : jobs) job();
    });
  }
  return code;
}

bool modal_loop_running() { return modal_loops().running != 0; }

void after_modal_loops(std::function<void()> job) {
  if (!modal_loop_running()) {
    job();
    return;
  }
  modal_loops().waiting.push_back(std::move(job));
}

void Window::end_modal(int code) {
  // Calling this on a dialog that is not modal, or on a panel, does nothing.
  if (auto* dialog = as<wxDialog>(window_); dialog != nullptr && dialog->IsModal()) dialog->EndModal(code);
}

bool Window::is_modal() const {
  auto* dialog = as<wxDialog>(window_);
  return dialog != nullptr && dialog->IsModal();
}

// A top-level window goes when the UI thread is next idle. A close that came
// without an input event (an assistive tool's action, a call from a host)
// wakes it up, or the window would stay on screen until the next event.
void Window::destroy() {
  // Hiding takes effect at once, while wx delays a top-level window's deletion until idle.
  if (window_->IsTopLevel()) window_->Hide();
  window_->Destroy();
  wxWakeUpIdle();
}

void Window::show(bool visible) { window_->Show(visible); }
void Window::enable(bool enabled) { window_->Enable(enabled); }

void Window::move(const Rect& rect) {
  // Refresh repaints the window at its new place.
  window_->SetSize(rect.left, rect.top, rect.width(), rect.height());
  window_->Refresh();
}

std::string Window::caption() const { return window_->GetLabel().utf8_string(); }
void Window::set_caption(const std::string& text) { window_->SetLabel(wide(text)); }

void Window::set_own_background() {
  window_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}

Rect Window::control_rect(int id) const {
  wxWindow* found = control(id);
  if (found == nullptr) return {};
  // GetRect is relative to the control's parent, and it is converted to the left, top, right,
  // bottom form of Rect.
  const wxRect r = found->GetRect();
  return {r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

wxWindow* Window::control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

bool Window::has_control(int id) const { return control(id) != nullptr; }

// A control disabled while it has the focus hands the focus on first: keys
// (Escape among them) would otherwise reach nothing in the window.
void Window::enable(int id, bool enabled) {
  wxWindow* found = control(id);
  if (found == nullptr) return;
  // Navigate moves the focus to the next control in tab order.
  if (!enabled && wxWindow::FindFocus() == found) found->Navigate();
  found->Enable(enabled);
}

bool Window::is_enabled(int id) const {
  wxWindow* found = control(id);
  // IsThisEnabled reads the control's own state and ignores a disabled parent.
  return found != nullptr && found->IsThisEnabled();
}

void Window::show(int id, bool visible) {
  if (wxWindow* found = control(id)) found->Show(visible);
}

void Window::set_text(int id, const std::string& text) {
  wxWindow* found = control(id);
  if (auto* edit = as<wxTextCtrl>(found)) {
    edit->SetValue(wide(text));  // also marks the box unmodified
  } else if (auto* label = as<wxStaticText>(found)) {
    label->SetLabelText(wide(text));  // shown as it stands: an '&' is no mnemonic
    label->Wrap(label->GetSize().GetWidth());  // as a label made with its text wraps
  } else if (found != nullptr) {
    // Buttons and check boxes go through SetLabel, where '&' marks a mnemonic.
    found->SetLabel(wide(text));
  }
}

std::string Window::text(int id) const {
  wxWindow* found = control(id);
  if (auto* edit = as<wxTextCtrl>(found)) return edit->GetValue().utf8_string();
  // GetLabelText reads back without mnemonic markers, matching SetLabelText above.
  if (auto* label = as<wxStaticText>(found)) return label->GetLabelText().utf8_string();
  return found == nullptr ? std::string() : found->GetLabel().utf8_string();
}

void Window::set_read_only(int id, bool read_only) {
  if (auto* edit = as<wxTextCtrl>(control(id))) edit->SetEditable(!read_only);
}

void Window::set_max_length(int id, int characters) {
  // In wx, a length of 0 removes the limit.
  if (auto* edit = as<wxTextCtrl>(control(id))) edit->SetMaxLength(static_cast<unsigned long>(characters));
}

bool Window::modified(int id) const {
  auto* edit = as<wxTextCtrl>(control(id));
  return edit != nullptr && edit->IsModified();
}

void Window::check(int id, bool checked) {
  wxWindow* found = control(id);
  if (auto* box = as<wxCheckBox>(found)) box->SetValue(checked);
  // A radio button is never unchecked directly: it goes off only when another one in its group is
  // checked.
  if (auto* radio = as<wxRadioButton>(found); radio != nullptr && checked) radio->SetValue(true);
}

bool Window::checked(int id) const {
  wxWindow* found = control(id);
  if (auto* box = as<wxCheckBox>(found)) return box->GetValue();
  if (auto* radio = as<wxRadioButton>(found)) return radio->GetValue();
  return false;
}

void Window::set_focus(int id) {
  if (wxWindow* found = control(id)) found->SetFocus();
}

void Window::combo_clear(int id) {
  if (auto* choice = as<wxChoice>(control(id))) choice->Clear();
}

void Window::combo_add(int id, const std::string& text, ItemData data) {
  // The item data is stored as the entry's client data pointer, and combo_data casts it back.
  if (auto* choice = as<wxChoice>(control(id))) choice->Append(wide(text), reinterpret_cast<void*>(data));
}

void Window::combo_select(int id, int index) {
  // Any negative index clears the selection.
  if (auto* choice = as<wxChoice>(control(id))) choice->SetSelection(index < 0 ? wxNOT_FOUND : index);
}

int Window::combo_selection(int id) const {
  auto* choice = as<wxChoice>(control(id));
  return choice == nullptr ? -1 : choice->GetSelection();
}

std::optional<ItemData> Window::combo_data(int id, int index) const {
  auto* choice = as<wxChoice>(control(id));
  // An index out of range gives no value, rather than a client-data lookup.
  if (choice == nullptr || index < 0 || static_cast<unsigned>(index) >= choice->GetCount()) return std::nullopt;
  return reinterpret_cast<ItemData>(choice->GetClientData(static_cast<unsigned>(index)));
}

TreeItem Window::tree_append(int id, TreeItem parent, const std::string& text, ItemData data) {
  auto* tree = as<wxDataViewCtrl>(control(id));
  TreeModel* model = tree == nullptr ? nullptr : model_of(*tree);
  if (model == nullptr) return nullptr;
  // A TreeItem is the model node's pointer. A null parent makes an item that is not ok, which the
  // model reads as the root.
  return model->append(wxDataViewItem(parent), wide(text), data).GetID();
}

void Window::tree_clear(int id) {
  auto* tree = as<wxDataViewCtrl>(control(id));
  TreeModel* model = tree == nullptr ? nullptr : model_of(*tree);
  if (model == nullptr) return;
  model->clear();
  // The remembered item pointed to a node that clear() removed, so the next selection reports no
  // old data.
  tree_selected_.erase(id);
}

Parent Window::tab_add(int id, const std::string& title) {
  auto* tabs = as<wxNotebook>(control(id));
  if (tabs == nullptr) return {};
  auto* page = new wxPanel(tabs, wxID_ANY);
  tabs->AddPage(page, wide(title));
  // The page gets an accessible name from its tab title, as child panels get theirs from the
  // template caption.
  name_control(page, title);
  return {page};
}

int Window::tab_count(int id) const {
  auto* tabs = as<wxNotebook>(control(id));
  return tabs == nullptr ? 0 : static_cast<int>(tabs->GetPageCount());
}

void Window::tree_expand(int id, TreeItem item) {
  // A null item names the hidden root, which is never expanded.
  if (auto* tree = as<wxDataViewCtrl>(control(id)); tree != nullptr && item != nullptr)
    tree->Expand(wxDataViewItem(item));
}

// Selecting from code tells the listener as a user's selection does.
void Window::tree_select(int id, TreeItem item) {
  auto* tree = as<wxDataViewCtrl>(control(id));
  if (tree == nullptr || item == nullptr) return;
  tree->Select(wxDataViewItem(item));
  tree->EnsureVisible(wxDataViewItem(item));
  // When the item was already the one reported, tree_selection_changed says nothing.
  tree_selection_changed(id, *tree);
}

std::optional<ItemData> Window::tree_selection_data(int id) const {
  auto* tree = as<wxDataViewCtrl>(control(id));
  if (tree == nullptr) return std::nullopt;
  // With no selection the result is empty.
  return item_data(*tree, tree->GetSelection());
}

void Window::progress_range(int id, int maximum) {
  // An id that is not a gauge is ignored, as in progress_position.
  if (auto* gauge = as<wxGauge>(control(id))) gauge->SetRange(maximum);
}

void Window::progress_position(int id, int position) {
  if (auto* gauge = as<wxGauge>(control(id))) gauge->SetValue(position);
}

}  // namespace zyn::ui
