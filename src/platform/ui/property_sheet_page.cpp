/*
 * Wraps a provider's page description in a listener that sits between the page window and the
 * provider's listener, forwarding every notification and tracking whether the window still exists.
 * The sheet asks for the window lazily through property_sheet_page_window, may register an acted
 * callback, and finally calls destroy_property_sheet_page. That call tears down the window before
 * the page and releases the provider's argument last.
 */
#include "platform/ui/property_sheet_page.h"

#include <new>

namespace zyn::ui {

// Stands between the page window and the provider's listener, so it knows
// when the sheet destroyed the window along with itself.
class PropertySheetPage final : public WindowListener {
 public:
  explicit PropertySheetPage(const PropertySheetPageDescription& description) : description_(description) {}
  ~PropertySheetPage() = default;

  const PropertySheetPageDescription& description() const { return description_; }
  Window* window = nullptr;
  std::function<void()> acted;

  void on_command(int id, Notification notification) override {
    description_.listener->on_command(id, notification);
    // acted runs after the provider's listener, so the sheet sees the effects of the command.
    if (acted) acted();
  }
  void on_tree_selection(int tree_id, std::optional<ItemData> old_data, std::optional<ItemData> new_data) override {
    description_.listener->on_tree_selection(tree_id, old_data, new_data);
  }
  void on_destroyed() override {
    // The pointer is cleared first, so destroy_property_sheet_page does not destroy the window
    // again and a later request makes a new one.
    window = nullptr;
    description_.listener->on_destroyed();
  }
  void on_close_request(int command_id) override { description_.listener->on_close_request(command_id); }

 private:
  PropertySheetPageDescription description_;
};

PropertySheetPage* create_property_sheet_page(const PropertySheetPageDescription& description) {
  if (description.layout == nullptr || description.listener == nullptr) return nullptr;
  return new (std::nothrow) PropertySheetPage(description);
}

void destroy_property_sheet_page(PropertySheetPage* page) {
  if (page == nullptr) return;
  // The description is copied because the page is deleted before release runs.
  const PropertySheetPageDescription description = page->description();
  if (page->window != nullptr) page->window->destroy();  // on_destroyed clears it
  delete page;
  if (description.release != nullptr) description.release(description.argument);
}

void on_property_sheet_page_command(PropertySheetPage& page, std::function<void()> acted) {
  page.acted = std::move(acted);
}

std::string property_sheet_page_title(const PropertySheetPage& page) { return page.description().layout->caption; }

Window* property_sheet_page_window(PropertySheetPage& page, Parent parent) {
  if (page.window != nullptr) return page.window;
  const PropertySheetPageDescription& description = page.description();
  // The page, not the provider's listener, is handed over as the window's listener, so that it can
  // clear window when the window is destroyed.
  page.window = Window::create_child(*description.layout, parent, nullptr, page);
  if (page.window != nullptr && description.on_create != nullptr) description.on_create(*page.window, description.argument);
  return page.window;
}

}  // namespace zyn::ui
