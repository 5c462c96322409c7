#pragma once
// The settings dialog of an open board: a tree of setting categories on the
// left, one page at a time on the right, the update-target check boxes and
// OK/Cancel (or Save in the embedded form). It comes in three forms: a modal
// dialog box, a modeless one, or a child form embedded in a host window.
//
// The dialog object belongs to its window: it deletes itself once the window
// has been destroyed (end of the modal loop, a closed modeless dialog, or a
// destroyed parent of the embedded form), deleting every page it made.
// Everything runs on the UI thread.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "wnt_dll/settings/page_table.h"
#include "wnt_dll/settings/settings_bridge.h"
#include "wnt_dll/settings/update_mask.h"

namespace zyn::settings {

enum class DialogForm { Modal, Modeless, Embedded };

class SettingsDialog final : private ui::WindowListener {
 public:
  SettingsDialog(const SettingsDevice& device, std::int32_t value_source, DialogForm form,
                 const PageTable& pages = kPageTable);

  // Each form makes the window and hands the dialog object to it. On failure
  // (no window) the object deletes itself and the result is empty.
  // Modal: runs until the dialog ends and returns the command id that ended it.
  static std::optional<int> run_modal(SettingsDialog* dialog, ui::Parent owner);
  // Modeless and embedded: the shown window.
  static ui::Window* show_modeless(SettingsDialog* dialog, ui::Parent owner);
  static ui::Window* show_embedded(SettingsDialog* dialog, ui::Parent parent, const ui::Rect& rect);

  // The dialog that a window of this form belongs to; null for other windows.
  static SettingsDialog* of(const ui::Window* window);

  // The caption the dialog shows: "Kestrano <ModelName> Setting", with " [ReadOnly]"
  // appended for a device opened without control access.
  static std::string caption_for(const SettingsDevice& device);

  UpdateMask update_mask() const;
  SettingsPage* page(PageSlot slot) const { return pages_[static_cast<std::size_t>(slot)].get(); }

 private:
  ~SettingsDialog();
  bool create_window(ui::Parent parent, const ui::Rect* rect);
  void initialise();
  std::vector<ui::TreeItem> build_tree();
  void switch_page(std::optional<ui::ItemData> old_item, std::optional<ui::ItemData> new_item);
  SettingsPage* make_page(PageSlot slot);
  void update_targets_changed();
  void close_with(int command);
  bool apply_pages(UpdateMask mask);

  void on_command(int id, ui::Notification notification) override;
  void on_tree_selection(int tree_id, std::optional<ui::ItemData> old_data,
                         std::optional<ui::ItemData> new_data) override;
  void on_close_request(int command_id) override;
  void on_destroyed() override;

  SettingsDevice device_;
  std::int32_t value_source_;
  DialogForm form_;
  const PageTable& page_rows_;
  ui::Window* window_ = nullptr;
  bool answering_ = true;  // the board answered when the dialog opened
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once the window is gone
  bool closing_ = false;  // the dialog box ended (its window goes at the next idle time)
  std::array<std::unique_ptr<SettingsPage>, kPageSlotCount> pages_;
};

}  // namespace zyn::settings
