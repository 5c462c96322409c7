/*
 * Drives and inspects wx windows for tests from outside the library's UI thread. ui_eventually
 * polls a condition through on_ui; the lookups walk wxTopLevelWindows and window children by
 * "template-N" name or by id; click and press_key wait for their target on screen, then synthesize
 * input with wxUIActionSimulator. The ATK helpers read the GTK accessibility tree for names,
 * states, cells and actions, the tree helpers walk a wxDataViewCtrl's model, and MessageBoxAnswers
 * installs a modal-dialog hook that records and answers message boxes. Functions taking wx or ATK
 * objects must run on the UI thread.
 */
#include "ui_driver.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <thread>

namespace zyn::test {

// Runs condition on the UI thread every 20 ms; the deadline is checked only after a false result,
// so the condition runs at least once even with a zero timeout.
bool ui_eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!on_ui(condition)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// First match in wxTopLevelWindows order; hidden windows and those being deleted are passed over,
// and the label must match exactly.
wxWindow* find_top_level(const std::string& caption) {
  for (wxWindow* top : wxTopLevelWindows) {
    if (top->IsShown() && !top->IsBeingDeleted() && top->GetLabel().utf8_string() == caption) return top;
  }
  return nullptr;
}

namespace {

// Depth-first, parent before children; a matching window that is being deleted is not returned,
// but its children are still searched.
wxWindow* find_named(wxWindow* window, const wxString& name) {
  if (window->GetName() == name && !window->IsBeingDeleted()) return window;
  for (wxWindow* child : window->GetChildren()) {
    if (wxWindow* found = find_named(child, name)) return found;
  }
  return nullptr;
}

// The text in column 0 of the tree's model.
wxString item_text(wxDataViewCtrl& tree, const wxDataViewItem& item) {
  wxVariant value;
  tree.GetModel()->GetValue(value, item, 0);
  return value.GetString();
}

wxDataViewItemArray children_of(wxDataViewCtrl& tree, const wxDataViewItem& parent) {
  wxDataViewItemArray children;
  tree.GetModel()->GetChildren(parent, children);
  return children;
}

// Depth-first; each level indents two more spaces, so a top item has none and its children two.
void add_lines(wxDataViewCtrl& tree, const wxDataViewItem& parent, int depth, std::vector<std::string>& lines) {
  for (const wxDataViewItem& item : children_of(tree, parent)) {
    lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item_text(tree, item).utf8_string());
    add_lines(tree, item, depth + 1, lines);
  }
}

// Depth-first and the first match wins; an invalid item when no item has the text.
wxDataViewItem find_item(wxDataViewCtrl& tree, const wxDataViewItem& parent, const wxString& text) {
  for (const wxDataViewItem& item : children_of(tree, parent)) {
    if (item_text(tree, item) == text) return item;
    if (wxDataViewItem found = find_item(tree, item, text); found.IsOk()) return found;
  }
  return {};
}

}  // namespace

wxWindow* find_template_window(int template_id, wxWindow* root) {
  // Template 122 gives "template-122"; with no root each top-level window is searched in turn.
  const wxString name = wxString::Format("template-%d", template_id);
  if (root != nullptr) return find_named(root, name);
  for (wxWindow* top : wxTopLevelWindows) {
    if (wxWindow* found = find_named(top, name)) return found;
  }
  return nullptr;
}

wxWindow* control(wxWindow* window, int id) {
  if (window == nullptr) return nullptr;
  // Direct children only: a control nested one level deeper is not found.
  for (wxWindow* child : window->GetChildren()) {
    if (child->GetId() == id) return child;
  }
  return nullptr;
}

void click(const std::function<wxWindow*()>& find_control) {
  // find_control runs twice, once while waiting and once for the click, so it must give the same
  // control both times; this throws if that control never shows on screen.
  if (!ui_eventually([&] {
        wxWindow* target = find_control();
        return target != nullptr && target->IsShownOnScreen();
      }))
    throw std::runtime_error("the control to click is not shown");
  on_ui([&] {
    wxWindow* target = find_control();
    const wxSize size = target->GetSize();
    wxUIActionSimulator simulator;
    // Moves to the middle of the control, half its size in from its origin: an 80x24 button is
    // clicked at 40,12 of it, converted to screen coordinates.
    simulator.MouseMove(target->ClientToScreen(wxPoint(size.GetWidth() / 2, size.GetHeight() / 2)));
    simulator.MouseClick();
  });
}

void do_accessible_action(wxWindow* control) {
  // Nothing happens for null; action 0 is done only when the accessible object offers actions.
  if (control == nullptr) return;
  AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle());
  if (ATK_IS_ACTION(accessible)) atk_action_do_action(ATK_ACTION(accessible), 0);
}

std::string accessible_name_of(wxWindow* control) {
  if (control == nullptr) return {};
  GtkWidget* widget = control->GetHandle();
  // For a data view the names sit on the GTK tree view inside it, not on the wx window's own
  // widget.
  if (auto* tree = dynamic_cast<wxDataViewCtrl*>(control)) widget = tree->GtkGetTreeView();
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
  return name == nullptr ? std::string() : std::string(name);
}

namespace {

// Owns one reference from atk_object_ref_accessible_child and drops it at scope end; non-copyable
// so it drops it only once.
struct Reference {
  explicit Reference(AtkObject* held) : object(held) {}
  ~Reference() {
    if (object != nullptr) g_object_unref(object);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  AtkObject* object;
};

bool has_state(AtkObject* object, AtkStateType state) {
  // The state set comes back with a reference that is dropped here; no set means no state.
  AtkStateSet* states = atk_object_ref_state_set(object);
  const bool has = states != nullptr && atk_state_set_contains_state(states, state);
  if (states != nullptr) g_object_unref(states);
  return has;
}

void find_unnamed(AtkObject* object, const std::string& path, std::vector<std::string>& unnamed) {
  // The path is the chain of role names from the root, each after a "/"; a focusable, showing
  // object with a null or empty name is recorded, and every child is searched whether or not its
  // parent was recorded.
  const std::string here = path + "/" + atk_role_get_name(atk_object_get_role(object));
  const char* name = atk_object_get_name(object);
  if (has_state(object, ATK_STATE_FOCUSABLE) && has_state(object, ATK_STATE_SHOWING) &&
      (name == nullptr || *name == '\0'))
    unnamed.push_back(here);
  const int children = atk_object_get_n_accessible_children(object);
  for (int i = 0; i < children; ++i) {
    const Reference child(atk_object_ref_accessible_child(object, i));
    if (child.object != nullptr) find_unnamed(child.object, here, unnamed);
  }
}

}  // namespace

std::vector<std::string> unnamed_focusable(wxWindow* window) {
  std::vector<std::string> unnamed;
  if (window != nullptr) find_unnamed(gtk_widget_get_accessible(window->GetHandle()), "", unnamed);
  return unnamed;
}

namespace {

std::vector<std::string> tree_cells(wxWindow* tree, bool selected_only) {
  std::vector<std::string> items;
  auto* view = dynamic_cast<wxDataViewCtrl*>(tree);
  // Only a wxDataViewCtrl has cells; anything else gives an empty list.
  if (view == nullptr) return items;
  AtkObject* table = gtk_widget_get_accessible(view->GtkGetTreeView());
  const int children = atk_object_get_n_accessible_children(table);
  for (int i = 0; i < children; ++i) {
    const Reference cell(atk_object_ref_accessible_child(table, i));
    // Children of the table object are visited in order; column headers and unnamed cells are
    // skipped, and with selected_only only cells in the SELECTED state are kept.
    if (cell.object == nullptr || atk_object_get_role(cell.object) == ATK_ROLE_TABLE_COLUMN_HEADER) continue;
    if (selected_only && !has_state(cell.object, ATK_STATE_SELECTED)) continue;
    const char* name = atk_object_get_name(cell.object);
    if (name != nullptr && *name != '\0') items.emplace_back(name);
  }
  return items;
}

}  // namespace

std::vector<std::string> accessible_tree_items(wxWindow* tree) { return tree_cells(tree, false); }
std::vector<std::string> accessible_selected_items(wxWindow* tree) { return tree_cells(tree, true); }

void press_key(const std::function<wxWindow*()>& find_window, int key_code) {
  if (!ui_eventually([&] {
        wxWindow* target = find_window();
        return target != nullptr && target->IsShownOnScreen();
      }))
    throw std::runtime_error("the window for the key is not shown");
  on_ui([&] {
    wxWindow* target = find_window();
    // The window takes the focus first so the simulated key goes to it; as with click, this throws
    // when the window never shows.
    target->SetFocus();
    wxUIActionSimulator simulator;
    simulator.Char(key_code);
  });
}

std::vector<std::string> tree_lines(wxDataViewCtrl* tree) {
  std::vector<std::string> lines;
  // The invalid item stands for the model's root, so listing starts at the top items.
  if (tree != nullptr) add_lines(*tree, wxDataViewItem(), 0, lines);
  return lines;
}

// As a user's click does: the tree selects the item and reports the change.
bool select_tree_item(wxDataViewCtrl* tree, const std::string& text) {
  if (tree == nullptr) return false;
  const wxDataViewItem item = find_item(*tree, wxDataViewItem(), wxString::FromUTF8(text.c_str()));
  if (!item.IsOk()) return false;
  tree->Select(item);
  // The change event is built and processed by hand so the dialog's selection handler runs as it
  // does for a click.
  wxDataViewEvent changed(wxEVT_DATAVIEW_SELECTION_CHANGED, tree, item);
  tree->ProcessWindowEvent(changed);
  return true;
}

std::string selected_tree_text(wxDataViewCtrl* tree) {
  if (tree == nullptr) return {};
  const wxDataViewItem item = tree->GetSelection();
  return item.IsOk() ? item_text(*tree, item).utf8_string() : std::string();
}

bool tree_item_expanded(wxDataViewCtrl* tree, const std::string& text) {
  if (tree == nullptr) return false;
  const wxDataViewItem item = find_item(*tree, wxDataViewItem(), wxString::FromUTF8(text.c_str()));
  // False also when no item has the text.
  return item.IsOk() && tree->IsExpanded(item);
}

bool is_checked(wxWindow* control) {
  // Only check boxes and radio buttons count; any other control, or null, reads as unchecked.
  if (auto* box = dynamic_cast<wxCheckBox*>(control)) return box->GetValue();
  if (auto* radio = dynamic_cast<wxRadioButton*>(control)) return radio->GetValue();
  return false;
}

// IsThisEnabled is the control's own flag, so a control inside a disabled parent still reads as
// enabled here.
bool is_enabled(wxWindow* control) { return control != nullptr && control->IsThisEnabled(); }

std::string label_of(wxWindow* window) {
  // Static text gives its label without mnemonic markers; other windows give GetLabel as it is,
  // and null gives an empty string.
  if (auto* label = dynamic_cast<wxStaticText*>(window)) return label->GetLabelText().utf8_string();
  return window == nullptr ? std::string() : window->GetLabel().utf8_string();
}

namespace {

// A box whose contents the hook answers before they are made: the generic box
// draws the icon its style asks for (the toolkit's own box draws none).
bool shows_icon(wxDialog* dialog) {
  // Only a generic box is judged: it shows an icon when its style has a bit of wxICON_MASK and
  // lacks wxICON_NONE.
  auto* box = dynamic_cast<wxGenericMessageDialog*>(dialog);
  return box != nullptr && (box->GetMessageDialogStyle() & wxICON_MASK) != 0 &&
         (box->GetMessageDialogStyle() & wxICON_NONE) == 0;
}

std::string default_button(wxDialog* dialog) {
  auto* box = dynamic_cast<wxGenericMessageDialog*>(dialog);
  if (box == nullptr) return {};
  const long style = box->GetMessageDialogStyle();
  // Without Yes/No bits the box has only OK; otherwise wxYES_NO | wxNO_DEFAULT gives "No" and
  // plain wxYES_NO gives "Yes".
  if ((style & wxYES_NO) == 0) return "OK";
  return (style & wxNO_DEFAULT) != 0 ? "No" : "Yes";
}

}  // namespace

class MessageBoxAnswers::Hook final : public wxModalDialogHook {
 public:
  explicit Hook(MessageBoxAnswers& owner) : owner_(owner) {}

 protected:
  // wx calls Enter before any modal dialog shows; a return other than wxID_NONE ends ShowModal
  // with that value without showing the dialog, so a message box is recorded and answered with
  // answer_ while other dialogs run normally.
  int Enter(wxDialog* dialog) override {
    auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (message == nullptr) return wxID_NONE;
    // The list is guarded because messages() reads it from the test thread.
    std::lock_guard lock(owner_.mutex_);
    owner_.messages_.push_back(
        {message->GetMessage().utf8_string(), message->GetTitle().utf8_string(), shows_icon(dialog),
         default_button(dialog)});
    return owner_.answer_;
  }
  void Exit(wxDialog*) override {}

 private:
  MessageBoxAnswers& owner_;
};

MessageBoxAnswers::MessageBoxAnswers(int answer) : hook_(nullptr), answer_(answer) {
  // The hook is made and registered on the UI thread, where the dialogs run.
  on_ui([this] {
    hook_ = new Hook(*this);
    hook_->Register();
  });
}

MessageBoxAnswers::~MessageBoxAnswers() {
  // Unregistered and deleted on the UI thread, so Enter cannot be running there at the same time.
  on_ui([this] {
    hook_->Unregister();
    delete hook_;
  });
}

std::vector<MessageBoxAnswers::Message> MessageBoxAnswers::messages() const {
  // Returns a copy taken under the lock.
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace zyn::test
