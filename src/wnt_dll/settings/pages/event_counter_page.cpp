// EventCounterPage: clock polarity, gate polarity and gate enable of the event
// counter function, per counter. The page keeps the three arrays of the board's
// values (one entry per counter) and edits the entries of the counter chosen
// in its tree; OK writes the whole arrays.
#include <array>
#include <cstring>
#include <optional>

#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/pages/counter_tree.h"
#include "wnt_dll/settings/pages/function_properties.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/event_counter_template.h"

namespace zyn::settings {

namespace {

constexpr std::size_t kEntries = 16;
using Entries = std::array<std::uint32_t, kEntries>;

// One of the three settings: its property, its combo box and the combo entries.
struct Setting {
  std::uint32_t property;
  int combo;
  const char* first_text;
  ui::ItemData first_value;
  const char* second_text;
  ui::ItemData second_value;
};

constexpr std::array<Setting, 3> kSettings{{
    {ZYN_PROP_CNTR_EC_CLK_POLARITY, kIdClockPolarity, "Positive", 1, "Negative", 0},
    {ZYN_PROP_CNTR_EC_GATE_POLARITY, kIdGatePolarity, "Positive", 1, "Negative", 0},
    {ZYN_PROP_CNTR_EC_GATE_ENABLED, kIdGateEnabled, "False", 0, "True", 1},
}};
constexpr std::size_t kGateEnabled = 2;

class EventCounterPage final : public TemplatePage {
 public:
  EventCounterPage() : TemplatePage(kEventCounterTemplate) {}

  void Load(std::int32_t /*value_source*/) override {}
  void SetUpdateMode(UpdateMask /*mask*/) override {}

  bool Apply(UpdateMask mask) override {
    bool written = true;
    for (std::size_t s = 0; s < kSettings.size(); ++s) {
      if (!loaded_[s]) continue;  // values never read are not written over
      std::array<std::uint8_t, sizeof(Entries)> bytes{};
      std::memcpy(bytes.data(), entries_[s].data(), bytes.size());
      written &= counter_->write_to(mask, kSettings[s].property, bytes);
    }
    return written;
  }

 protected:
  void OnCreate() override {
    counter_.emplace(device().handle, ZYN_KIND_COUNTER);
    shown_ = 0;
    for (const Setting& setting : kSettings) {
      window()->combo_clear(setting.combo);
      window()->combo_add(setting.combo, setting.first_text, setting.first_value);
      window()->combo_add(setting.combo, setting.second_text, setting.second_value);
      window()->combo_select(setting.combo, 0);
    }
    for (std::size_t s = 0; s < kSettings.size(); ++s) {
      std::array<std::uint8_t, sizeof(Entries)> bytes{};
      loaded_[s] = counter_->read(kSettings[s].property, bytes, false) == ZYN_RESULT_OK;
      std::memcpy(entries_[s].data(), bytes.data(), bytes.size());
      window()->enable(kSettings[s].combo, loaded_[s]);
    }
    show_entries();
    fill_counter_tree(*window(), kIdEventCounterTree);
  }

  void on_command(int id, ui::Notification notification) override {
    if (notification != ui::Notification::SelectionChanged) return;
    for (std::size_t s = 0; s < kSettings.size(); ++s) {
      if (kSettings[s].combo == id) keep_selection(s);
    }
  }

  void on_tree_selection(int tree, std::optional<ui::ItemData> /*old_data*/,
                         std::optional<ui::ItemData> new_data) override {
    if (tree != kIdEventCounterTree || !new_data || window() == nullptr) return;
    if (*new_data < 0 || static_cast<std::size_t>(*new_data) >= kEntries) return;
    for (std::size_t s = 0; s < kSettings.size(); ++s) keep_selection(s);
    shown_ = static_cast<std::size_t>(*new_data);
    show_entries();
  }

 private:
  // The shown counter's entry takes the item value of the combo box's selection.
  void keep_selection(std::size_t s) {
    const std::optional<ui::ItemData> value =
        window()->combo_data(kSettings[s].combo, window()->combo_selection(kSettings[s].combo));
    if (value && loaded_[s]) entries_[s][shown_] = static_cast<std::uint32_t>(*value);
  }

  // The combo boxes from the shown counter's entries. Values that could not be
  // read show no selection; a gate-enabled entry other than 0 or 1 leaves its box as it is.
  void show_entries() {
    for (std::size_t s = 0; s < kSettings.size(); ++s) {
      const Setting& setting = kSettings[s];
      const std::uint32_t entry = entries_[s][shown_];
      if (!loaded_[s]) {
        window()->combo_select(setting.combo, -1);
      } else if (s != kGateEnabled) {
        window()->combo_select(setting.combo, entry == 1 ? 0 : 1);
      } else if (entry == 0 || entry == 1) {
        window()->combo_select(setting.combo, static_cast<int>(entry));
      }
    }
  }

  std::optional<FunctionProperties> counter_;
  std::array<Entries, kSettings.size()> entries_{};
  std::array<bool, kSettings.size()> loaded_{};
  std::size_t shown_ = 0;
};

}  // namespace

std::unique_ptr<SettingsPage> make_event_counter_page() { return std::make_unique<EventCounterPage>(); }

}  // namespace zyn::settings
