#include "ui_driver.h"

#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <thread>

namespace zyn::test {

bool ui_eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!on_ui(condition)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

wxWindow* find_top_level(const std::string& caption) {
  for (wxWindow* top : wxTopLevelWindows) {
    if (top->IsShown() && !top->IsBeingDeleted() && top->GetLabel().utf8_string() == caption) return top;
  }
  return nullptr;
}

namespace {

wxWindow* find_named(wxWindow* window, const wxString& name) {
  if (window->GetName() == name && !window->IsBeingDeleted()) return window;
  for (wxWindow* child : window->GetChildren()) {
    if (wxWindow* found = find_named(child, name)) return found;
  }
  return nullptr;
}

void add_lines(wxTreeCtrl& tree, const wxTreeItemId& parent, int depth, std::vector<std::string>& lines) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk(); item = tree.GetNextChild(parent, cookie)) {
    lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + tree.GetItemText(item).utf8_string());
    add_lines(tree, item, depth + 1, lines);
  }
}

wxTreeItemId find_item(wxTreeCtrl& tree, const wxTreeItemId& parent, const wxString& text) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk(); item = tree.GetNextChild(parent, cookie)) {
    if (tree.GetItemText(item) == text) return item;
    if (wxTreeItemId found = find_item(tree, item, text); found.IsOk()) return found;
  }
  return {};
}

}  // namespace

wxWindow* find_template_window(int template_id, wxWindow* root) {
  const wxString name = wxString::Format("template-%d", template_id);
  if (root != nullptr) return find_named(root, name);
  for (wxWindow* top : wxTopLevelWindows) {
    if (wxWindow* found = find_named(top, name)) return found;
  }
  return nullptr;
}

wxWindow* control(wxWindow* window, int id) {
  if (window == nullptr) return nullptr;
  for (wxWindow* child : window->GetChildren()) {
    if (child->GetId() == id) return child;
  }
  return nullptr;
}

void click(const std::function<wxWindow*()>& find_control) {
  if (!ui_eventually([&] {
        wxWindow* target = find_control();
        return target != nullptr && target->IsShownOnScreen();
      }))
    throw std::runtime_error("the control to click is not shown");
  on_ui([&] {
    wxWindow* target = find_control();
    const wxSize size = target->GetSize();
    wxUIActionSimulator simulator;
    simulator.MouseMove(target->ClientToScreen(wxPoint(size.GetWidth() / 2, size.GetHeight() / 2)));
    simulator.MouseClick();
  });
}

void press_key(const std::function<wxWindow*()>& find_window, int key_code) {
  if (!ui_eventually([&] {
        wxWindow* target = find_window();
        return target != nullptr && target->IsShownOnScreen();
      }))
    throw std::runtime_error("the window for the key is not shown");
  on_ui([&] {
    wxWindow* target = find_window();
    target->SetFocus();
    wxUIActionSimulator simulator;
    simulator.Char(key_code);
  });
}

std::vector<std::string> tree_lines(wxTreeCtrl* tree) {
  std::vector<std::string> lines;
  if (tree != nullptr) add_lines(*tree, tree->GetRootItem(), 0, lines);
  return lines;
}

bool select_tree_item(wxTreeCtrl* tree, const std::string& text) {
  if (tree == nullptr) return false;
  const wxTreeItemId item = find_item(*tree, tree->GetRootItem(), wxString::FromUTF8(text.c_str()));
  if (!item.IsOk()) return false;
  tree->SelectItem(item);
  return true;
}

std::string selected_tree_text(wxTreeCtrl* tree) {
  if (tree == nullptr) return {};
  const wxTreeItemId item = tree->GetSelection();
  return item.IsOk() ? tree->GetItemText(item).utf8_string() : std::string();
}

bool tree_item_expanded(wxTreeCtrl* tree, const std::string& text) {
  if (tree == nullptr) return false;
  const wxTreeItemId item = find_item(*tree, tree->GetRootItem(), wxString::FromUTF8(text.c_str()));
  return item.IsOk() && tree->IsExpanded(item);
}

bool is_checked(wxWindow* control) {
  if (auto* box = dynamic_cast<wxCheckBox*>(control)) return box->GetValue();
  if (auto* radio = dynamic_cast<wxRadioButton*>(control)) return radio->GetValue();
  return false;
}

bool is_enabled(wxWindow* control) { return control != nullptr && control->IsThisEnabled(); }

std::string label_of(wxWindow* window) {
  if (auto* label = dynamic_cast<wxStaticText*>(window)) return label->GetLabelText().utf8_string();
  return window == nullptr ? std::string() : window->GetLabel().utf8_string();
}

class MessageBoxAnswers::Hook final : public wxModalDialogHook {
 public:
  explicit Hook(MessageBoxAnswers& owner) : owner_(owner) {}

 protected:
  int Enter(wxDialog* dialog) override {
    auto* message = dynamic_cast<wxMessageDialog*>(dialog);
    if (message == nullptr) return wxID_NONE;
    std::lock_guard lock(owner_.mutex_);
    owner_.messages_.push_back({message->GetMessage().utf8_string(), message->GetTitle().utf8_string()});
    return owner_.answer_;
  }
  void Exit(wxDialog*) override {}

 private:
  MessageBoxAnswers& owner_;
};

MessageBoxAnswers::MessageBoxAnswers(int answer) : hook_(nullptr), answer_(answer) {
  on_ui([this] {
    hook_ = new Hook(*this);
    hook_->Register();
  });
}

MessageBoxAnswers::~MessageBoxAnswers() {
  on_ui([this] {
    hook_->Unregister();
    delete hook_;
  });
}

std::vector<MessageBoxAnswers::Message> MessageBoxAnswers::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace zyn::test
