// DiStatusChangePage: which channels of each status-change port raise the
// status-change interrupt.
#include <array>
#include <optional>

#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/pages/channel_boxes.h"
#include "wnt_dll/settings/pages/function_properties.h"
#include "wnt_dll/settings/pages/page_rows.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/di_status_change_template.h"

namespace zyn::settings {

namespace {

// Row 0's boxes are 1065 to 1072 and row 1's are 1073 to 1080, so box 1073+b maps to channel byte
// 8+b.
constexpr FirstBoxIds kEnabledBoxes{1065, 1073};

class DiStatusChangePage final : public TemplatePage {
 public:
  DiStatusChangePage() : TemplatePage(kDiStatusChangeTemplate) {}

  void Load(std::int32_t value_source) override {
    std::array<std::uint8_t, 128> enabled{};
    loaded_ = dio_->read(ZYN_PROP_DI_COS_CH_ENABLED, enabled, value_source == 2) == ZYN_RESULT_OK;
    // A failed read still checks the boxes from the zeroed array, so they show as cleared.
    check_from_channel_bytes(*window(), kEnabledBoxes, enabled);
    // Channels that could not be read are not offered, so OK cannot overwrite them with blanks.
    enable_boxes(*window(), kEnabledBoxes, loaded_);
  }

  // Nothing is written after a failed read, and that counts as success; otherwise the write's own
  // result is returned.
  bool Apply(UpdateMask mask) override {
    if (!loaded_) return true;
    std::array<std::uint8_t, 128> enabled{};
    channel_bytes_from_boxes(*window(), kEnabledBoxes, enabled);
    return dio_->write_to(mask, ZYN_PROP_DI_COS_CH_ENABLED, enabled);
  }

  // The update mode changes nothing here; the chosen mask reaches the property only through
  // write_to in Apply.
  void SetUpdateMode(UpdateMask /*mask*/) override {}

 protected:
  // dio_ is created before Load, which dereferences it without a check.
  void OnCreate() override {
    dio_.emplace(device().handle, ZYN_KIND_DIO);
    show_rows(*window(), kDiStatusChangeRows, block().DiCosPortCount);
    Load(value_source());
  }

 private:
  std::optional<FunctionProperties> dio_;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<SettingsPage> make_di_status_change_page() { return std::make_unique<DiStatusChangePage>(); }

}  // namespace zyn::settings
