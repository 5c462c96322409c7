// DiInterruptPage: the trigger edge of each DI interrupt channel. Row r is
// interrupt channel r, whose edge the property holds at channel 8r.
#include <array>
#include <optional>

#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/pages/function_properties.h"
#include "wnt_dll/settings/pages/page_rows.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/di_interrupt_template.h"

namespace zyn::settings {

namespace {

constexpr std::uint8_t kRisingEdge = 1;
constexpr std::uint8_t kFallingEdge = 2;

struct EdgeRow {
  int rising;
  int falling;
};
constexpr std::array<EdgeRow, 2> kEdgeRows{{{1055, 1056}, {1058, 1059}}};

class DiInterruptPage final : public TemplatePage {
 public:
  DiInterruptPage() : TemplatePage(kDiInterruptTemplate) {}

  void Load(std::int32_t value_source) override {
    std::array<std::uint8_t, 128> edges{};
    loaded_ = dio_->read(ZYN_PROP_DIINT_TRIG_EDGE, edges, value_source == 2) == ZYN_RESULT_OK;
    for (std::size_t r = 0; r < kEdgeRows.size(); ++r) {
      const bool rising = edges[8 * r] == kRisingEdge;
      window()->check(rising ? kEdgeRows[r].rising : kEdgeRows[r].falling, true);
      // Edges that could not be read are not offered: the page would write values the board never had.
      window()->enable(kEdgeRows[r].rising, loaded_);
      window()->enable(kEdgeRows[r].falling, loaded_);
    }
  }

  bool Apply(UpdateMask mask) override {
    if (!loaded_) return true;
    std::array<std::uint8_t, 128> edges{};
    for (std::size_t r = 0; r < kEdgeRows.size(); ++r) {
      edges[8 * r] = window()->checked(kEdgeRows[r].rising) ? kRisingEdge : kFallingEdge;
    }
    return dio_->write_to(mask, ZYN_PROP_DIINT_TRIG_EDGE, edges);
  }

  void SetUpdateMode(UpdateMask /*mask*/) override {}

 protected:
  void OnCreate() override {
    dio_.emplace(device().handle, ZYN_KIND_DIO);
    show_rows(*window(), kDiInterruptRows, block().DiintChannelCount);
    Load(value_source());
  }

 private:
  std::optional<FunctionProperties> dio_;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<SettingsPage> make_di_interrupt_page() { return std::make_unique<DiInterruptPage>(); }

}  // namespace zyn::settings
