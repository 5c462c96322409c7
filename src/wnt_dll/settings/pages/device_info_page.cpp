// DeviceInfoPage: the page behind "Device". Shown empty until its controls are built.
#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/device_info_template.h"

namespace zyn::settings {

namespace {

class DeviceInfoPage final : public TemplatePage {
 public:
  DeviceInfoPage() : TemplatePage(kDeviceInfoTemplate) {}

  void Load(std::int32_t /*value_source*/) override {}
  bool Apply(UpdateMask /*mask*/) override { return true; }
  void SetUpdateMode(UpdateMask /*mask*/) override {}

 protected:
  void OnCreate() override { Load(value_source()); }
};

}  // namespace

std::unique_ptr<SettingsPage> make_device_info_page() { return std::make_unique<DeviceInfoPage>(); }

}  // namespace zyn::settings
