// The settings module's entry: ZynDeviceShowConfigDlgBox after the library has
// checked its arguments. The call is carried to the UI thread; a modal call
// returns when the dialog has ended, from whichever thread it came.
#include <new>

#include "platform/ui/parent_window.h"
#include "platform/ui/ui_thread.h"
#include "wnt_dll/settings/apply_failures.h"
#include "wnt_dll/settings/settings_bridge.h"
#include "wnt_dll/settings/settings_dialog.h"

namespace zyn::settings {

namespace {

// Chooses the form, builds the dialog and shows it. A non-zero modal always gives Modal. Otherwise
// Embedded needs both a parent window and a rect, and anything else is Modeless; for example,
// modal 0 with a parent but a null rect gives Modeless. Every failure to create or show the dialog
// is reported as ZYN_RESULT_NO_MEMORY.
ZynResult show_on_ui_thread(const SettingsDevice& device, ZynWindow parent_id, const ZynRect* rect,
                            int32_t value_source, uint32_t modal, ZynWindow* window) {
  const ui::Parent parent = ui::parent_from_id(parent_id);
  const DialogForm form = modal != 0                                       ? DialogForm::Modal
                          : parent.window != nullptr && rect != nullptr ? DialogForm::Embedded
                                                                           : DialogForm::Modeless;
  // The nothrow form turns a failed allocation into a null pointer, which becomes an error code
  // here instead of an exception crossing the C boundary.
  auto* dialog = new (std::nothrow) SettingsDialog(device, value_source, form);
  if (dialog == nullptr) return ZYN_RESULT_NO_MEMORY;
  switch (form) {
    case DialogForm::Modal:
      return SettingsDialog::run_modal(dialog, parent) ? ZYN_RESULT_OK : ZYN_RESULT_NO_MEMORY;
    case DialogForm::Embedded: {
      // rect cannot be null here, because the Embedded form is chosen only when a rect is given.
      const ui::Rect area{rect->left, rect->top, rect->right, rect->bottom};
      ui::Window* shown = SettingsDialog::show_embedded(dialog, parent, area);
      if (shown == nullptr) return ZYN_RESULT_NO_MEMORY;
      *window = shown->native_id();
      return ZYN_RESULT_OK;
    }
    case DialogForm::Modeless: {
      ui::Window* shown = SettingsDialog::show_modeless(dialog, parent);
      if (shown == nullptr) return ZYN_RESULT_NO_MEMORY;
      *window = shown->native_id();
      return ZYN_RESULT_OK;
    }
  }
  // Reached only by a form value outside the three cases above.
  return ZYN_RESULT_NO_MEMORY;
}

}  // namespace

}  // namespace zyn::settings

extern "C" __attribute__((visibility("default"))) ZynResult ZynSettingsShowDialog(
    const zyn::settings::SettingsDevice* device, ZynWindow parent, const ZynRect* rect, int32_t value_source,
    uint32_t modal, ZynWindow* window) {
  // Fails the build if this export's signature drifts from ShowDialogFn.
  static_assert(std::is_same_v<decltype(&ZynSettingsShowDialog), zyn::settings::ShowDialogFn>);
  ZynResult result = ZYN_RESULT_FUNCTION_NOT_SUPPORTED;
  // result is captured by reference, so call_on_ui_thread must have run the lambda before it
  // returns. If the lambda never runs, the caller gets ZYN_RESULT_FUNCTION_NOT_SUPPORTED.
  zyn::ui::call_on_ui_thread(
      [&] { result = zyn::settings::show_on_ui_thread(*device, parent, rect, value_source, modal, window); });
  return result;
}

extern "C" __attribute__((visibility("default"))) uint32_t ZynSettingsApplyFailures() {
  // Ties this export's signature to ApplyFailuresFn at compile time.
  static_assert(std::is_same_v<decltype(&ZynSettingsApplyFailures), zyn::settings::ApplyFailuresFn>);
  return zyn::settings::apply_failures();
}
