// DoInitialStatePage: the state the DO ports take when the driver loads (kept
// in the system database only) and the inversion mask of each DI port.
#include <algorithm>
#include <array>
#include <optional>

#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/pages/channel_boxes.h"
#include "wnt_dll/settings/pages/function_properties.h"
#include "wnt_dll/settings/pages/hex_text.h"
#include "wnt_dll/settings/pages/page_rows.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/do_initial_state_template.h"

namespace zyn::settings {

namespace {

constexpr FirstBoxIds kStateBoxes{1099, 1107};
constexpr std::array<int, 2> kInverseBoxes{kIdInversePort0, kIdInversePort1};

std::uint8_t mask_of(const std::string& text) { return static_cast<std::uint8_t>(signed_hex(text) & 0xFF); }

class DoInitialStatePage final : public TemplatePage {
 public:
  DoInitialStatePage() : TemplatePage(kDoInitialStateTemplate) {}

  // Both values come from the system database whatever the value source: the
  // initial state lives nowhere else, and the masks as stored are what the driver applies.
  void Load(std::int32_t /*value_source*/) override {
    std::array<std::uint8_t, 16> states{};
    states_loaded_ = dio_->read(ZYN_PROP_DO_PORT_INIT_STATE, states, true) == ZYN_RESULT_OK;
    check_from_port_bytes(*window(), kStateBoxes, states);
    enable_state_boxes();

    std::array<std::uint8_t, 16> masks{};
    masks_loaded_ = dio_->read(ZYN_PROP_DI_INVERSE_PORTS, masks, true) == ZYN_RESULT_OK;
    for (std::size_t r = 0; r < kInverseBoxes.size(); ++r) {
      // Masks that could not be read show blank and are not written back.
      window()->set_text(kInverseBoxes[r], masks_loaded_ ? hex_byte(masks[r]) : "");
      window()->enable(kInverseBoxes[r], masks_loaded_);
    }
  }

  bool Apply(UpdateMask mask) override {
    bool written = true;
    if ((mask & UpdateSystemDatabase) != 0 && states_loaded_) {
      std::array<std::uint8_t, 16> states{};
      port_bytes_from_boxes(*window(), kStateBoxes, states);
      written &= dio_->write_stored(ZYN_PROP_DO_PORT_INIT_STATE, states) == ZYN_RESULT_OK;
    }
    if (masks_loaded_) {
      std::array<std::uint8_t, 16> masks{};
      for (std::size_t r = 0; r < kInverseBoxes.size(); ++r) masks[r] = mask_of(window()->text(kInverseBoxes[r]));
      if ((mask & UpdateSystemDatabase) != 0) {
        written &= dio_->write_stored(ZYN_PROP_DI_INVERSE_PORTS, masks) == ZYN_RESULT_OK;
      }
      if ((mask & UpdateDevice) != 0) written &= dio_->write_board(ZYN_PROP_DI_INVERSE_PORTS, masks) == ZYN_RESULT_OK;
    }
    return written;
  }

  // The initial state is never sent to the board: its boxes are open only when the database is updated.
  void SetUpdateMode(UpdateMask mask) override {
    mask_ = mask;
    enable_state_boxes();
  }

 protected:
  void OnCreate() override {
    dio_.emplace(device().handle, ZYN_KIND_DIO);
    show_rows(*window(), kDoInitialStateRows, block().DoPortCount);
    Load(value_source());
  }

  void on_command(int id, ui::Notification notification) override {
    if (notification != ui::Notification::FocusLost) return;
    if (std::ranges::find(kInverseBoxes, id) == kInverseBoxes.end()) return;
    window()->set_text(id, hex_byte(mask_of(window()->text(id))));
  }

 private:
  void enable_state_boxes() {
    if (window() != nullptr) enable_boxes(*window(), kStateBoxes, states_loaded_ && (mask_ & UpdateSystemDatabase) != 0);
  }

  std::optional<FunctionProperties> dio_;
  UpdateMask mask_ = UpdateDevice | UpdateSystemDatabase;
  bool states_loaded_ = false;
  bool masks_loaded_ = false;
};

}  // namespace

std::unique_ptr<SettingsPage> make_do_initial_state_page() { return std::make_unique<DoInitialStatePage>(); }

}  // namespace zyn::settings
