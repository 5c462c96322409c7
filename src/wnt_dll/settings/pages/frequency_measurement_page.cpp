// FrequencyMeasurementPage: the frequency measurement method of each counter.
// The board measures with one method only, so the page shows it and changes nothing.
#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/pages/counter_tree.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/frequency_measurement_template.h"

namespace zyn::settings {

namespace {

constexpr ui::ItemData kAutoAdaptive = 0;

class FrequencyMeasurementPage final : public TemplatePage {
 public:
  FrequencyMeasurementPage() : TemplatePage(kFrequencyMeasurementTemplate) {}

  void Load(std::int32_t /*value_source*/) override {
    window()->combo_clear(kIdMethod);
    window()->combo_add(kIdMethod, "AutoAdaptive", kAutoAdaptive);
    window()->combo_select(kIdMethod, 0);
  }

  bool Apply(UpdateMask /*mask*/) override { return true; }
  void SetUpdateMode(UpdateMask /*mask*/) override {}

 protected:
  void OnCreate() override {
    fill_counter_tree(*window(), kIdFrequencyTree);
    Load(value_source());
  }

  void on_tree_selection(int tree, std::optional<ui::ItemData> /*old_data*/,
                         std::optional<ui::ItemData> new_data) override {
    if (tree != kIdFrequencyTree || !new_data || window() == nullptr) return;
    Load(value_source());  // every counter has the same single method
  }
};

}  // namespace

std::unique_ptr<SettingsPage> make_frequency_measurement_page() {
  return std::make_unique<FrequencyMeasurementPage>();
}

}  // namespace zyn::settings
