#pragma once
// Driving the settings dialog's real windows from a test: everything that
// touches a window runs on the UI thread (the platform's own, as for a host
// without a wx application); controls are found by their ids and clicked with
// the X server's input simulation; message boxes are answered by a modal-dialog
// hook and recorded.
#include <wx/dataview.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/ui_thread.h"

namespace zyn::test {

// Runs `job` on the UI thread and returns what it returns.
template <class Job>
auto on_ui(Job job) -> std::invoke_result_t<Job> {
  if constexpr (std::is_void_v<std::invoke_result_t<Job>>) {
    if (!ui::call_on_ui_thread(job)) throw std::runtime_error("no UI thread");
  } else {
    std::invoke_result_t<Job> result{};
    if (!ui::call_on_ui_thread([&] { result = job(); })) throw std::runtime_error("no UI thread");
    return result;
  }
}

// Waits until `condition` (run on the UI thread) holds; false after the timeout.
bool ui_eventually(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

// UI thread: the shown top-level window whose title is `caption`; null when none.
wxWindow* find_top_level(const std::string& caption);
// UI thread: the window built from dialog template `id` anywhere under `root`
// (or among all top-level windows when root is null); null when none.
wxWindow* find_template_window(int template_id, wxWindow* root = nullptr);
// UI thread: the control `id` among the direct children of `window`.
wxWindow* control(wxWindow* window, int id);

// Clicks the middle of a shown control with the simulated mouse (test thread).
// Returns once the X server has the click; its effects follow on the UI thread.
void click(const std::function<wxWindow*()>& find_control);
// UI thread: runs the first action a control offers assistive technology (a
// button's "click"), as a screen reader or switch device does: no input event.
void do_accessible_action(wxWindow* control);
// UI thread: the name assistive technology reads for a control (the widget
// that takes its focus); empty for null.
std::string accessible_name_of(wxWindow* control);
// UI thread: the objects assistive technology finds under a window that take
// the keyboard focus but have no name, each as "role path" (empty: all named).
std::vector<std::string> unnamed_focusable(wxWindow* window);
// UI thread: the names of the items a tree shows assistive technology, in order.
std::vector<std::string> accessible_tree_items(wxWindow* tree);
// UI thread: those of them that assistive technology hears are selected.
std::vector<std::string> accessible_selected_items(wxWindow* tree);
// Presses a key while `window` has the focus (test thread).
void press_key(const std::function<wxWindow*()>& find_window, int key_code);

// UI thread: the tree's items, one line per item, indented by two spaces per
// level (none for a null tree).
std::vector<std::string> tree_lines(wxDataViewCtrl* tree);
// UI thread: selects the first item with this text; false when there is none.
bool select_tree_item(wxDataViewCtrl* tree, const std::string& text);
std::string selected_tree_text(wxDataViewCtrl* tree);
// UI thread: whether the item with this text is expanded.
bool tree_item_expanded(wxDataViewCtrl* tree, const std::string& text);
// UI thread: a check box's or radio button's state; false for other windows.
bool is_checked(wxWindow* control);
bool is_enabled(wxWindow* control);
// UI thread: a window's label or title; empty for null.
std::string label_of(wxWindow* window);  // a static text as it shows

// Answers every message box the UI shows while it lives, and keeps what they said.
class MessageBoxAnswers {
 public:
  struct Message {
    std::string text;
    std::string caption;
    bool icon = false;           // the box draws an icon
    std::string default_button;  // the button Enter presses ("OK", "Yes", "No"); empty when not known
  };
  // `answer`: the wx id a user's button press returns (wxID_OK, wxID_YES, wxID_NO).
  explicit MessageBoxAnswers(int answer = wxID_OK);
  ~MessageBoxAnswers();
  MessageBoxAnswers(const MessageBoxAnswers&) = delete;
  MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

  std::vector<Message> messages() const;

 private:
  class Hook;
  Hook* hook_;
  int answer_;
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
};

}  // namespace zyn::test
