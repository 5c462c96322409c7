#include "wnt_dll/settings/template_page.h"

namespace zyn::settings {

TemplatePage::~TemplatePage() {
  // A page deleted before its window (the dialog is still up) takes the window along.
  DestroyWindow();
}

void TemplatePage::Init(const SettingsDevice& device, std::int32_t value_source) {
  device_ = device;
  value_source_ = value_source;
}

bool TemplatePage::Create(ui::Window& parent, const ui::Rect& rect) {
  window_ = ui::Window::create_child(layout_, parent.as_parent(), &rect, *this);
  if (window_ == nullptr) return false;
  OnCreate();
  window_->enable(device_.control);
  return true;
}

void TemplatePage::DestroyWindow() {
  if (window_ != nullptr) window_->destroy();  // on_destroyed clears window_
}

void TemplatePage::Show(bool show) {
  if (window_ != nullptr) window_->show(show);
}

void TemplatePage::Move(const ui::Rect& rect) {
  if (window_ != nullptr) window_->move(rect);
}

}  // namespace zyn::settings
