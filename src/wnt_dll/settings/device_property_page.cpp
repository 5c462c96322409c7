#include "wnt_dll/settings/device_property_page.h"

#include <new>

#include "wnt_dll/settings/board_answers.h"
#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/settings_dialog.h"
#include "wnt_dll/settings/templates/device_property_template.h"

namespace zyn::settings {

namespace {
// The value source the device manager's page and its dialog use: current values.
constexpr std::int32_t kCurrentValues = 0;
}  // namespace

DevicePropertyPage::DevicePropertyPage(const SettingsDevice& device) : device_(device) {}

DevicePropertyPage::~DevicePropertyPage() {
  info_.reset();
  ZynDeviceClose(device_.handle);
}

ui::PropertySheetPageDescription DevicePropertyPage::description() {
  return {&kDevicePropertyTemplate, this, &DevicePropertyPage::created, &DevicePropertyPage::released, this};
}

void DevicePropertyPage::released(void* self) { delete static_cast<DevicePropertyPage*>(self); }

// The embedded page fills the frame (not shrunk) and shows values only.
void DevicePropertyPage::created(ui::Window& window, void* self) {
  auto& page = *static_cast<DevicePropertyPage*>(self);
  page.window_ = &window;
  page.info_ = make_device_info_page();
  if (page.info_ == nullptr) return;
  page.info_->Init(page.device_, kCurrentValues);
  if (!page.info_->Create(window, window.control_rect(kIdInfoFrame))) return;
  page.info_->SetUpdateMode(UpdateDevice);
  page.info_->Show(true);
}

void DevicePropertyPage::on_command(int id, ui::Notification notification) {
  if (id != kIdConfigure || notification != ui::Notification::Clicked || window_ == nullptr) return;
  auto* dialog = new (std::nothrow) SettingsDialog(device_, kCurrentValues, DialogForm::Modal);
  if (dialog == nullptr) return;
  SettingsDialog::run_modal(dialog, window_->as_parent());
  // A board that went meanwhile keeps the values it showed; reading them again would blank them.
  if (info_ != nullptr && board_answers(device_)) info_->Load(kCurrentValues);
}

}  // namespace zyn::settings
