#include "platform/ui/window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "platform/ui/template_controls.h"

namespace zyn::ui {

namespace {

// The Window of each wx window built from a template (UI thread only).
std::unordered_map<wxWindow*, Window*>& windows() {
  static std::unordered_map<wxWindow*, Window*> map;
  return map;
}

class ItemDataHolder final : public wxTreeItemData {
 public:
  explicit ItemDataHolder(ItemData data) : data_(data) {}
  ItemData data() const { return data_; }

 private:
  ItemData data_;
};

std::optional<ItemData> item_data(const wxTreeCtrl& tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return std::nullopt;
  const auto* holder = dynamic_cast<const ItemDataHolder*>(tree.GetItemData(item));
  if (holder == nullptr) return std::nullopt;
  return holder->data();
}

wxString wide(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

template <class Control>
Control* as(wxWindow* window) {
  return dynamic_cast<Control*>(window);
}

wxSize template_size(wxWindow* window, const DialogTemplate& layout) {
  return window->ConvertDialogToPixels(wxSize(layout.width, layout.height));
}

}  // namespace

Window::Window(const DialogTemplate& layout, wxWindow* window, WindowListener& listener)
    : layout_(layout), window_(window), listener_(listener) {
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
    if (*alive && event.GetKeyCode() == WXK_ESCAPE) {
      window->listener_.on_close_request(2);
      return;
    }
    event.Skip();
  });
  dialog->Bind(wxEVT_CLOSE_WINDOW, [window, alive](wxCloseEvent& event) {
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
  if (parent.window == nullptr) return nullptr;
  auto* panel = new wxPanel(parent.window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                            wxString::Format("template-%d", layout.id));
  panel->Hide();
  if (rect != nullptr) {
    panel->SetSize(rect->left, rect->top, rect->width(), rect->height());
  } else {
    panel->SetSize(template_size(panel, layout));
  }
  return new Window(layout, panel, listener);
}

void Window::bind_events() {
  // Children die after the window's destroy event and may still send events:
  // every handler first asks whether this object still lives.
  auto alive = alive_;
  auto clicked = [this, alive](wxCommandEvent& event) {
    if (!*alive || control(event.GetId()) != event.GetEventObject()) {
      event.Skip();
      return;
    }
    listener_.on_command(event.GetId(), Notification::Clicked);
  };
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
  window_->Bind(wxEVT_TREE_SEL_CHANGED, [this, alive](wxTreeEvent& event) {
    auto* tree = *alive ? as<wxTreeCtrl>(control(event.GetId())) : nullptr;
    if (tree == nullptr || tree != event.GetEventObject()) {
      event.Skip();
      return;
    }
    listener_.on_tree_selection(event.GetId(), item_data(*tree, event.GetOldItem()), item_data(*tree, event.GetItem()));
  });
  window_->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this, alive](wxTreeEvent& event) {
    auto* tree = *alive ? as<wxTreeCtrl>(control(event.GetId())) : nullptr;
    if (tree == nullptr || tree != event.GetEventObject()) {
      event.Skip();
      return;
    }
    listener_.on_command(event.GetId(), Notification::Activated);
  });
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
    if (*alive && event.GetEventObject() == window_) window_destroyed();
  });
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
  if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
  return static_cast<WindowId>(gdk_x11_window_get_xid(gdk_window));
}

int Window::run_modal() {
  auto* dialog = as<wxDialog>(window_);
  return dialog == nullptr ? -1 : dialog->ShowModal();
}

void Window::end_modal(int code) {
  if (auto* dialog = as<wxDialog>(window_); dialog != nullptr && dialog->IsModal()) dialog->EndModal(code);
}

bool Window::is_modal() const {
  auto* dialog = as<wxDialog>(window_);
  return dialog != nullptr && dialog->IsModal();
}

void Window::destroy() { window_->Destroy(); }

void Window::show(bool visible) { window_->Show(visible); }
void Window::enable(bool enabled) { window_->Enable(enabled); }

void Window::move(const Rect& rect) {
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
  const wxRect r = found->GetRect();
  return {r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

wxWindow* Window::control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

bool Window::has_control(int id) const { return control(id) != nullptr; }

void Window::enable(int id, bool enabled) {
  if (wxWindow* found = control(id)) found->Enable(enabled);
}

bool Window::is_enabled(int id) const {
  wxWindow* found = control(id);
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
    found->SetLabel(wide(text));
  }
}

std::string Window::text(int id) const {
  wxWindow* found = control(id);
  if (auto* edit = as<wxTextCtrl>(found)) return edit->GetValue().utf8_string();
  if (auto* label = as<wxStaticText>(found)) return label->GetLabelText().utf8_string();
  return found == nullptr ? std::string() : found->GetLabel().utf8_string();
}

void Window::set_read_only(int id, bool read_only) {
  if (auto* edit = as<wxTextCtrl>(control(id))) edit->SetEditable(!read_only);
}

bool Window::modified(int id) const {
  auto* edit = as<wxTextCtrl>(control(id));
  return edit != nullptr && edit->IsModified();
}

void Window::check(int id, bool checked) {
  wxWindow* found = control(id);
  if (auto* box = as<wxCheckBox>(found)) box->SetValue(checked);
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
  if (auto* choice = as<wxChoice>(control(id))) choice->Append(wide(text), reinterpret_cast<void*>(data));
}

void Window::combo_select(int id, int index) {
  if (auto* choice = as<wxChoice>(control(id))) choice->SetSelection(index < 0 ? wxNOT_FOUND : index);
}

int Window::combo_selection(int id) const {
  auto* choice = as<wxChoice>(control(id));
  return choice == nullptr ? -1 : choice->GetSelection();
}

std::optional<ItemData> Window::combo_data(int id, int index) const {
  auto* choice = as<wxChoice>(control(id));
  if (choice == nullptr || index < 0 || static_cast<unsigned>(index) >= choice->GetCount()) return std::nullopt;
  return reinterpret_cast<ItemData>(choice->GetClientData(static_cast<unsigned>(index)));
}

TreeItem Window::tree_append(int id, TreeItem parent, const std::string& text, ItemData data) {
  auto* tree = as<wxTreeCtrl>(control(id));
  if (tree == nullptr) return nullptr;
  const wxTreeItemId under = parent == nullptr ? tree->GetRootItem() : wxTreeItemId(parent);
  return tree->AppendItem(under, wide(text), -1, -1, new ItemDataHolder(data)).GetID();
}

void Window::tree_clear(int id) {
  auto* tree = as<wxTreeCtrl>(control(id));
  if (tree == nullptr) return;
  tree->DeleteChildren(tree->GetRootItem());
}

Parent Window::tab_add(int id, const std::string& title) {
  auto* tabs = as<wxNotebook>(control(id));
  if (tabs == nullptr) return {};
  auto* page = new wxPanel(tabs, wxID_ANY);
  tabs->AddPage(page, wide(title));
  return {page};
}

int Window::tab_count(int id) const {
  auto* tabs = as<wxNotebook>(control(id));
  return tabs == nullptr ? 0 : static_cast<int>(tabs->GetPageCount());
}

void Window::tree_expand(int id, TreeItem item) {
  if (auto* tree = as<wxTreeCtrl>(control(id)); tree != nullptr && item != nullptr) tree->Expand(wxTreeItemId(item));
}

void Window::tree_select(int id, TreeItem item) {
  if (auto* tree = as<wxTreeCtrl>(control(id)); tree != nullptr && item != nullptr)
    tree->SelectItem(wxTreeItemId(item));
}

std::optional<ItemData> Window::tree_selection_data(int id) const {
  auto* tree = as<wxTreeCtrl>(control(id));
  if (tree == nullptr) return std::nullopt;
  return item_data(*tree, tree->GetSelection());
}

void Window::progress_range(int id, int maximum) {
  if (auto* gauge = as<wxGauge>(control(id))) gauge->SetRange(maximum);
}

void Window::progress_position(int id, int position) {
  if (auto* gauge = as<wxGauge>(control(id))) gauge->SetValue(position);
}

}  // namespace zyn::ui
