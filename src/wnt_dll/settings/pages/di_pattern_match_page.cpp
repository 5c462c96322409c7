// DiPatternMatchPage: which channels of each pattern-match port are compared,
// and the pattern value of the port.
#include <algorithm>
#include <array>
#include <optional>

#include "platform/ui/message_box.h"
#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/pages/channel_boxes.h"
#include "wnt_dll/settings/pages/function_properties.h"
#include "wnt_dll/settings/pages/hex_text.h"
#include "wnt_dll/settings/pages/page_rows.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/di_pattern_match_template.h"

namespace zyn::settings {

namespace {

// Row r's eight enable boxes start at first[r]; 1081 + 8 = 1089, so row 1 begins right after row
// 0's last box.
constexpr FirstBoxIds kEnabledBoxes{1081, 1089};
// The pattern edit boxes of rows 0 and 1; a box's index is its port's index in the pattern bytes.
constexpr std::array<int, 2> kPatternBoxes{1097, 1098};
// A pattern is one port byte, so typed values above this are cut down to it.
constexpr std::uint32_t kLargestPattern = 0xFF;

class DiPatternMatchPage final : public TemplatePage {
 public:
  DiPatternMatchPage() : TemplatePage(kDiPatternMatchTemplate) {}

  void Load(std::int32_t value_source) override {
    // Value source 2 asks read for the stored values instead of the current ones.
    const bool stored = value_source == 2;
    std::array<std::uint8_t, 128> enabled{};
    // Each property's loaded flag decides both whether its boxes are enabled and whether Apply
    // writes it back.
    enabled_loaded_ = dio_->read(ZYN_PROP_DI_PM_CH_ENABLED, enabled, stored) == ZYN_RESULT_OK;
    check_from_channel_bytes(*window(), kEnabledBoxes, enabled);
    enable_boxes(*window(), kEnabledBoxes, enabled_loaded_);

    std::array<std::uint8_t, 16> patterns{};
    patterns_loaded_ = dio_->read(ZYN_PROP_DI_PM_PORTS_VAL, patterns, stored) == ZYN_RESULT_OK;
    for (std::size_t r = 0; r < kPatternBoxes.size(); ++r) {
      // A value that could not be read shows blank, not as a pattern the board never had.
      window()->set_text(kPatternBoxes[r], patterns_loaded_ ? hex_byte_two_digits(patterns[r]) : "");
      window()->enable(kPatternBoxes[r], patterns_loaded_);
    }
  }

  // Each property is written only if it loaded, and a skipped one counts as success; a failed
  // write makes the result false, but the other property is still written.
  bool Apply(UpdateMask mask) override {
    bool written = true;
    if (enabled_loaded_) {
      std::array<std::uint8_t, 128> enabled{};
      channel_bytes_from_boxes(*window(), kEnabledBoxes, enabled);
      written &= dio_->write_to(mask, ZYN_PROP_DI_PM_CH_ENABLED, enabled);
    }
    if (patterns_loaded_) {
      std::array<std::uint8_t, 16> patterns{};
      for (std::size_t r = 0; r < kPatternBoxes.size(); ++r) {
        // Held at 0xFF as leaving the box does: a box still being typed in when OK is pressed
        // would otherwise lose its high digits.
        patterns[r] = static_cast<std::uint8_t>(std::min(unsigned_hex(window()->text(kPatternBoxes[r])), kLargestPattern));
      }
      written &= dio_->write_to(mask, ZYN_PROP_DI_PM_PORTS_VAL, patterns);
    }
    return written;
  }

  void SetUpdateMode(UpdateMask /*mask*/) override {}

 protected:
  void OnCreate() override {
    // dio_ must exist before Load, which dereferences it without a check.
    dio_.emplace(device().handle, ZYN_KIND_DIO);
    show_rows(*window(), kDiPatternMatchRows, block().DiPmPortCount);
    Load(value_source());
  }

  // Normalizes a pattern box when it loses focus: text 1A0 parses as 0x1A0, raises the warning and
  // becomes FF, and any accepted value is rewritten by hex_byte_two_digits.
  void on_command(int id, ui::Notification notification) override {
    if (notification != ui::Notification::FocusLost) return;
    if (std::ranges::find(kPatternBoxes, id) == kPatternBoxes.end()) return;
    std::uint32_t value = unsigned_hex(window()->text(id));
    if (value > kLargestPattern) {
      ui::message_box(window(), "Pattern Value is out of range!", "Warning", ui::MessageButtons::Ok,
                      ui::MessageIcon::Warning);
      value = kLargestPattern;
    }
    window()->set_text(id, hex_byte_two_digits(static_cast<std::uint8_t>(value)));
  }

 private:
  // Empty until OnCreate; Load and Apply dereference it, so they need the page to have been
  // created.
  std::optional<FunctionProperties> dio_;
  bool enabled_loaded_ = false;
  bool patterns_loaded_ = false;
};

}  // namespace

std::unique_ptr<SettingsPage> make_di_pattern_match_page() { return std::make_unique<DiPatternMatchPage>(); }

}  // namespace zyn::settings
