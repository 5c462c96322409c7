/*
 * Implements SettingsDialogTest: SetUp opens board 0 with control, and open_device records every
 * handle it opens so TearDown can close them all once no dialog is left. show goes through the
 * host table's slot, open_modeless waits for its result to appear on screen, and the window
 * lookups search the "template-N" names on the UI thread.
 */
#include "support/dialog_fixture.h"

#include <wx/toplevel.h>

namespace zyn::test {

void SettingsDialogTest::SetUp() { device = open_device(ZYN_OPEN_CONTROL); }

void SettingsDialogTest::TearDown() {
  // Every dialog box and embedded form still up is destroyed on the UI thread first, so a failing
  // test leaves nothing for the next; the handles close only after dialog_gone confirms it.
  on_ui([] {
    for (wxWindow* top : wxTopLevelWindows) {
      if (find_template_window(kDialogTemplate, top) != nullptr) top->Destroy();
      if (wxWindow* form = find_template_window(kEmbeddedTemplate, top)) form->Destroy();
    }
  });
  EXPECT_TRUE(dialog_gone());
  auto* close = host.slot<ZynResult(ZynHandle)>(ZYN_SLOT_DEVICE_CLOSE);
  for (ZynHandle handle : opened_) close(handle);
}

ZynHandle SettingsDialogTest::open_device(uint32_t access_mode) {
  ZynHandle handle = nullptr;
  auto* open = host.slot<ZynResult(int32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_OPEN);
  // A failed open throws instead of returning null, and only handles that opened are recorded for
  // closing.
  if (open(0, access_mode, &handle) != ZYN_RESULT_OK) throw std::runtime_error("cannot open board 0");
  opened_.push_back(handle);
  return handle;
}

ZynResult SettingsDialogTest::show(ZynHandle handle, ZynWindow parent, const ZynRect* rect, int32_t value_source,
                                   uint32_t modal, ZynWindow* window) const {
  return host.slot<ShowConfigDlgBoxFn>(ZYN_SLOT_DEVICE_SHOW_CONFIG_DLG_BOX)(handle, parent, rect, value_source,
                                                                           modal, window);
}

ZynWindow SettingsDialogTest::open_modeless(int32_t value_source) {
  ZynWindow window = 0;
  // EXPECT, not ASSERT, because gtest's ASSERT cannot be used in a function that returns a value;
  // on failure the window returned may be 0.
  EXPECT_EQ(show(device, 0, nullptr, value_source, 0, &window), ZYN_RESULT_OK);
  EXPECT_TRUE(ui_eventually([] { return dialog_window() != nullptr && dialog_window()->IsShownOnScreen(); }));
  return window;
}

wxWindow* SettingsDialogTest::dialog_window() {
  if (wxWindow* dialog = find_template_window(kDialogTemplate)) return dialog;
  return find_template_window(kEmbeddedTemplate);
}

wxWindow* SettingsDialogTest::page_window(int template_id) {
  wxWindow* page = find_template_window(template_id, dialog_window());
  // A page of the template that exists but is hidden counts as absent; with no dialog, every
  // top-level window is searched.
  return page != nullptr && page->IsShown() ? page : nullptr;
}

void SettingsDialogTest::select(const std::string& item) {
  ASSERT_TRUE(on_ui([&] { return select_tree_item(tree(), item); })) << item;
}

void SettingsDialogTest::click_dialog(int id) {
  click([id] { return dialog_control(id); });
}

bool SettingsDialogTest::dialog_gone() {
  return ui_eventually([] { return dialog_window() == nullptr; });
}

}  // namespace zyn::test
