#pragma once
// The settings dialog as a host opens it: a kernel host of the test's own with
// one simulated board, the library loaded by the board's "DriverName" and its
// host table, the board opened with control, and the dialog reached through the
// table's ZynDeviceShowConfigDlgBox slot. The test process has no wx application
// of its own, so the library serves it from its UI thread.
//
//   TEST_F(SettingsDialogTest, ...) {
//     open_modeless();                         // waits until it shows
//     select("DI Interrupt");                  // the tree item
//     wxWindow* page = page_window(122);       // the page built from template 122
//     click([] { return control(page_window(122), 1055); });
//     click_dialog(1);                         // OK
//     ASSERT_TRUE(dialog_gone());
//   }
#include <gtest/gtest.h>
#include <wx/dataview.h>

#include <string>

#include "host_library.h"
#include "kernel_host_process.h"
#include "support/ui_driver.h"
#include "zyn48io.h"

namespace zyn::test {

using ShowConfigDlgBoxFn = ZynResult(ZynHandle, ZynWindow, const ZynRect*, int32_t, uint32_t, ZynWindow*);

inline constexpr int kDialogTemplate = 105;
inline constexpr int kEmbeddedTemplate = 106;
inline constexpr const char* kDialogCaption = "Kestrano TMQ-6608RX Setting";

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Closes every dialog still open and the board.
  void TearDown() override;

  // The board's handle opened with control (or read-only), closed at tear-down.
  ZynHandle open_device(uint32_t access_mode);
  // ZynDeviceShowConfigDlgBox through the host table.
  ZynResult show(ZynHandle device, ZynWindow parent, const ZynRect* rect, int32_t value_source, uint32_t modal,
                 ZynWindow* window) const;
  // The modeless form for the board opened with control; waits until it shows.
  ZynWindow open_modeless(int32_t value_source = 0);

  // UI thread: the dialog box (or the embedded form), and its controls.
  static wxWindow* dialog_window();
  static wxWindow* dialog_control(int id) { return control(dialog_window(), id); }
  static wxDataViewCtrl* tree() { return dynamic_cast<wxDataViewCtrl*>(dialog_control(1043)); }
  // UI thread: the shown page built from a template, and its controls.
  static wxWindow* page_window(int template_id);
  static wxWindow* page_control(int template_id, int id) { return control(page_window(template_id), id); }

  // Test thread.
  void select(const std::string& item);
  void click_dialog(int id);
  bool dialog_gone();

  e2e::KernelHostProcess kernel_host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};
  HostLibrary host = load_host_library();
  ZynHandle device = nullptr;

 private:
  std::vector<ZynHandle> opened_;
};

}  // namespace zyn::test
