#pragma once
// What most pages share: the page window is built from the page's dialog
// template, and Init, Create, DestroyWindow, Show and Move work on it. A page
// derives from it, gives its template, and implements OnCreate (its own
// initialisation), Load, Apply and SetUpdateMode; control notifications reach
// it through the ui::WindowListener functions it overrides.
#include <cstdint>

#include "platform/ui/dialog_template.h"
#include "wnt_dll/settings/settings_page.h"

namespace zyn::settings {

class TemplatePage : public SettingsPage, protected ui::WindowListener {
 public:
  explicit TemplatePage(const ui::DialogTemplate& layout) : layout_(layout) {}
  ~TemplatePage() override;

  void Init(const SettingsDevice& device, std::int32_t value_source) override;
  // Builds the window, runs OnCreate, then enables the window only with control access.
  bool Create(ui::Window& parent, const ui::Rect& rect) override;
  void DestroyWindow() override;
  void Show(bool show) override;
  void Move(const ui::Rect& rect) override;

 protected:
  // The page's own initialisation while its window is made (ends with Load as the page's description says).
  virtual void OnCreate() = 0;

  void on_destroyed() override { window_ = nullptr; }

  // Null until Create and after the window was destroyed.
  ui::Window* window() const { return window_; }
  const SettingsDevice& device() const { return device_; }
  const DEVICE_SHARED_DATA& block() const { return *device_.block; }
  std::int32_t value_source() const { return value_source_; }

 private:
  const ui::DialogTemplate& layout_;
  ui::Window* window_ = nullptr;
  SettingsDevice device_;
  std::int32_t value_source_ = 0;
};

}  // namespace zyn::settings
