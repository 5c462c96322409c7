/*
 * Builds the settings dialog in one of three forms. create_window registers the window in a
 * window-to-dialog map and calls initialise, which fills the category tree and selects its first
 * item. Pages are made lazily when their item is first selected, kept in pages_ by slot, and
 * afterwards only hidden and shown. The update-target check boxes form a mask that is pushed to
 * every made page and used on OK. close_with checks refusals, applies and ends the window by form;
 * on_destroyed then unregisters and deletes the object.
 */
#include "wnt_dll/settings/settings_dialog.h"

#include <unordered_map>

#include "platform/ui/message_box.h"
#include "platform/ui/ui_thread.h"
#include "wnt_dll/settings/apply_failures.h"
#include "wnt_dll/settings/board_answers.h"
#include "wnt_dll/settings/settings_tree.h"
#include "wnt_dll/settings/templates/frame_templates.h"
#include "wnt_dll/settings/utf16_text.h"

namespace zyn::settings {

namespace {

constexpr const char* kApplyFailedMessage =
    "Update device failed!\r\nIt maybe is because the device is busy.\r\nPlease try later!";

// The dialog of each window (UI thread only).
std::unordered_map<const ui::Window*, SettingsDialog*>& dialogs() {
  // Constructed on the first call; with UI-thread-only use it needs no lock.
  static std::unordered_map<const ui::Window*, SettingsDialog*> map;
  return map;
}

std::optional<PageSlot> slot_of(std::optional<ui::ItemData> data) {
  // No item, or data outside 0 to kPageSlotCount - 1, gives no slot, so switch_page never indexes
  // pages_ or page_rows_ with a stray value.
  if (!data || *data < 0 || static_cast<std::size_t>(*data) >= kPageSlotCount) return std::nullopt;
  return static_cast<PageSlot>(*data);
}

}  // namespace

SettingsDialog::SettingsDialog(const SettingsDevice& device, std::int32_t value_source, DialogForm form,
                               const PageTable& pages)
    : device_(device), value_source_(value_source), form_(form), page_rows_(pages) {}

SettingsDialog::~SettingsDialog() = default;

std::string SettingsDialog::caption_for(const SettingsDevice& device) {
  // Reads ModelName through the shared block, so block must be non-null here.
  std::string caption =
      "Kestrano " + utf8_of(device.block->ModelName) + " Setting";
  if (!device.control) caption += " [ReadOnly]";
  return caption;
}

SettingsDialog* SettingsDialog::of(const ui::Window* window) {
  const auto found = dialogs().find(window);
  return found == dialogs().end() ? nullptr : found->second;
}

bool SettingsDialog::create_window(ui::Parent parent, const ui::Rect* rect) {
  window_ = form_ == DialogForm::Embedded
                ? ui::Window::create_child(kEmbeddedSettingsTemplate, parent, rect, *this)
                : ui::Window::create_dialog(kSettingsDialogTemplate, parent, *this);
  if (window_ == nullptr) return false;
  // Registered before initialise, so of(window) already finds this dialog while the first page is
  // made.
  dialogs()[window_] = this;
  initialise();
  return true;
}

std::optional<int> SettingsDialog::run_modal(SettingsDialog* dialog, ui::Parent owner) {
  // On failure no window exists to delete the object, so it is deleted here; the destructor is
  // private, so only members can do it.
  if (!dialog->create_window(owner, nullptr)) {
    delete dialog;
    return std::nullopt;
  }
  ui::Window* window = dialog->window_;
  const int command = window->run_modal();
  // From here the dialog object must not be touched; command was read before the destroy.
  window->destroy();  // the dialog object goes with its window
  return command;
}

ui::Window* SettingsDialog::show_modeless(SettingsDialog* dialog, ui::Parent owner) {
  if (!dialog->create_window(owner, nullptr)) {
    delete dialog;
    return nullptr;
  }
  dialog->window_->show(true);
  return dialog->window_;
}

ui::Window* SettingsDialog::show_embedded(SettingsDialog* dialog, ui::Parent parent, const ui::Rect& rect) {
  if (!dialog->create_window(parent, &rect)) {
    delete dialog;
    return nullptr;
  }
  dialog->window_->set_own_background();
  dialog->window_->show(true);
  return dialog->window_;
}

// A board that does not answer gets no pages: the dialog says so where the
// pages go, and only Cancel works.
void SettingsDialog::initialise() {
  // Asked once: the board's state is not checked again while the dialog stays open.
  answering_ = board_answers(device_);
  window_->set_caption(caption_for(device_) + (answering_ ? "" : " [Unavailable]"));
  window_->show(kIdBoardState, !answering_);
  // A read-only device or a silent board gets no OK and no target boxes, and close_with also skips
  // applying in both cases.
  if (!device_.control || !answering_) {
    window_->enable(kIdOk, false);
    window_->enable(kIdUpdateDevice, false);
    window_->enable(kIdUpdateSystemDatabase, false);
  }
  const std::vector<ui::TreeItem> items = build_tree();
  // A silent board keeps the tree filled but disabled, so no page is ever made.
  if (!answering_) {
    window_->set_text(kIdBoardState, board_silent_text(device_));
    window_->enable(kIdTree, false);
    return;
  }
  if (!items.empty()) window_->tree_select(kIdTree, items.front());  // makes and shows the first page
  window_->check(kIdUpdateDevice, true);
  window_->check(kIdUpdateSystemDatabase, true);
  // The first page was made before the boxes were checked here, so it is told the current mask
  // again, but only when it sits in the DeviceInfo slot.
  if (SettingsPage* first = page(PageSlot::DeviceInfo)) first->SetUpdateMode(update_mask());
}

std::vector<ui::TreeItem> SettingsDialog::build_tree() {
  const std::vector<TreeEntry> entries = settings_tree(*device_.block);
  std::vector<ui::TreeItem> items;
  for (const TreeEntry& entry : entries) {
    // entry.parent must index an earlier entry, since items holds only the entries appended so
    // far.
    const ui::TreeItem parent = entry.parent ? items[*entry.parent] : nullptr;
    items.push_back(window_->tree_append(kIdTree, parent, entry.text, static_cast<ui::ItemData>(entry.page)));
  }
  // Expanded in a second pass, once every child exists under its parent.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].expanded) window_->tree_expand(kIdTree, items[i]);
  }
  return items;
}

UpdateMask SettingsDialog::update_mask() const {
  UpdateMask mask = 0;
  // Both boxes checked give UpdateDevice | UpdateSystemDatabase; neither gives 0, which disables
  // OK.
  if (window_->checked(kIdUpdateDevice)) mask |= UpdateDevice;
  if (window_->checked(kIdUpdateSystemDatabase)) mask |= UpdateSystemDatabase;
  return mask;
}

void SettingsDialog::on_tree_selection(int tree_id, std::optional<ui::ItemData> old_data,
                                       std::optional<ui::ItemData> new_data) {
  if (tree_id == kIdTree) switch_page(old_data, new_data);
}

void SettingsDialog::switch_page(std::optional<ui::ItemData> old_item, std::optional<ui::ItemData> new_item) {
  const std::optional<PageSlot> old_slot = slot_of(old_item);
  const std::optional<PageSlot> new_slot = slot_of(new_item);
  SettingsPage* old_page = old_slot ? page(*old_slot) : nullptr;
  SettingsPage* new_page = new_slot ? page(*new_slot) : nullptr;
  // Reselecting the item of the page already shown changes nothing.
  if (old_page != nullptr && old_page == new_page) return;
  if (old_page != nullptr) old_page->Show(false);
  if (new_page != nullptr) {
    new_page->Show(true);
    return;
  }
  // A slot whose page could not be made stays empty, so selecting it again tries anew.
  if (new_slot) make_page(*new_slot);
}

SettingsPage* SettingsDialog::make_page(PageSlot slot) {
  const PageRow& row = page_rows_[static_cast<std::size_t>(slot)];
  if (row.make == nullptr) return nullptr;
  std::unique_ptr<SettingsPage> made = row.make();
  if (made == nullptr) return nullptr;
  made->Init(device_, value_source_);
  const ui::Rect area = window_->control_rect(kIdPagePlaceholder).shrunk(1);
  if (!made->Create(*window_, area)) return nullptr;
  SettingsPage* shown = made.get();
  // Stored only after Create succeeded; a page that failed is freed when made goes out of scope.
  pages_[static_cast<std::size_t>(slot)] = std::move(made);
  shown->SetUpdateMode(update_mask());
  shown->Show(true);
  return shown;
}

void SettingsDialog::on_command(int id, ui::Notification notification) {
  if (notification != ui::Notification::Clicked) return;
  if (id == kIdUpdateDevice || id == kIdUpdateSystemDatabase) {
    update_targets_changed();
  } else if (id >= 1 && id <= kLastStandardCommand) {
    // Run once the press has returned: an assistive tool presses a button with
    // a call that waits for its answer, and the tool (and with it the user) must
    // not wait on the message boxes that closing may show.
    ui::post_to_ui_thread([this, alive = alive_, id] {
      // alive_ is copied into the task, so a task that runs after the window has gone sees false
      // and never touches the deleted object.
      if (*alive) close_with(id);
    });
  }
}

// A close request runs at once, without the posting that button presses get.
void SettingsDialog::on_close_request(int command_id) { close_with(command_id); }

void SettingsDialog::update_targets_changed() {
  const UpdateMask mask = update_mask();
  window_->enable(kIdOk, mask != 0);
  for (const auto& made : pages_) {
    if (made != nullptr) made->SetUpdateMode(mask);
  }
}

bool SettingsDialog::apply_pages(UpdateMask mask) {
  bool all_applied = true;
  for (const auto& made : pages_) {
    // No short-circuit: every made page applies even after one fails; pages never made have
    // nothing to apply.
    if (made != nullptr && !made->Apply(mask)) all_applied = false;
  }
  return all_applied;
}

void SettingsDialog::close_with(int command) {
  if (closing_) return;  // a second press that was queued before the first one closed it
  // The embedded form does not close, so its pages cannot refuse a Save.
  if (form_ != DialogForm::Embedded) {
    for (const auto& made : pages_) {
      if (made == nullptr) continue;
      const std::string refusal = made->CloseRefusal();
      if (refusal.empty()) continue;
      ui::message_box(window_, refusal, "", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
      // The first refusing page stops the close before anything is applied.
      return;
    }
  }
  // Set before the apply step, so a press queued while its message boxes show returns early; it
  // stays false in the embedded form so Save can be repeated.
  closing_ = form_ != DialogForm::Embedded;
  if (command == kIdOk && device_.control && answering_) {
    const UpdateMask mask = update_mask();
    if (mask != 0 && !apply_pages(mask)) {
      // Counted once per press, however many pages failed.
      count_apply_failure();
      ui::message_box(window_, kApplyFailedMessage, "", ui::MessageButtons::Ok);
    }
  }
  switch (form_) {
    // run_modal's loop returns this command and then destroys the window.
    case DialogForm::Modal: window_->end_modal(command); break;
    case DialogForm::Modeless: window_->destroy(); break;
    case DialogForm::Embedded: break;  // Save only applies; the form stays open
  }
}

void SettingsDialog::on_destroyed() {
  *alive_ = false;
  dialogs().erase(window_);
  window_ = nullptr;
  delete this;
}

}  // namespace zyn::settings
