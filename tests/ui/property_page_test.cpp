// The "Device Configuration" page as a device manager gets it: the provider
// export called with a device of the present boards, the page shown in a
// window of the test's own (the property sheet), "Configure ..." and the
// device handles the kernel host counts for this process.
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <unistd.h>

#include <stdexcept>

#include "common/interface_guid.h"
#include "platform/ui/property_sheet_page.h"
#include "platform/user/device_installation.h"
#include "support/dialog_fixture.h"

namespace zyn::test {
namespace {

using ProviderFn = int(const ZynPropPageRequest*, ZynAddPropPageFn, void*);

// Template id of the property page; embedded_control looks for the info template (kInfoTemplate)
// inside the window found with this id.
constexpr int kPropertyTemplate = 107;
constexpr int kInfoTemplate = 108;

// The property sheet of the test: takes or refuses pages, shows taken ones in a frame.
struct Sheet {
  // When false, add still counts the offer but returns 0 without keeping the page, so the provider
  // sees the page refused.
  bool accept = true;
  int offered = 0;
  ui::PropertySheetPage* page = nullptr;
  wxFrame* frame = nullptr;

  // Called back by the provider with the page and the Sheet given as context. It runs on the UI
  // thread because provide calls the provider inside on_ui. On acceptance it keeps the page, makes
  // a frame titled with the page title, puts the page window into that frame, shows both and
  // returns 1.
  static int add(void* page, void* self) {
    auto& sheet = *static_cast<Sheet*>(self);
    ++sheet.offered;
    if (!sheet.accept) return 0;
    sheet.page = static_cast<ui::PropertySheetPage*>(page);
    sheet.frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(ui::property_sheet_page_title(*sheet.page)));
    ui::Window* window = ui::property_sheet_page_window(*sheet.page, {sheet.frame});
    if (window != nullptr) window->show(true);
    sheet.frame->SetClientSize(640, 680);
    sheet.frame->Show();
    return 1;
  }
};

class PropertyPageTest : public SettingsDialogTest {
 protected:
  void SetUp() override {}  // the board stays unopened unless a test holds it
  void TearDown() override {
    // A test that left a page shown has it torn down here, before the base TearDown runs.
    if (sheet.page != nullptr) close_sheet();
    SettingsDialogTest::TearDown();
  }

  // Enumerates the present devices of the interface, builds a request for the first one and calls
  // the exported provider on the UI thread with Sheet::add as callback. It returns the provider's
  // result, or -1 when no device is present; a failed present_devices is recorded but does not
  // stop the test.
  int provide(uint32_t page_kind) {
    user::DeviceInfoSet set;
    EXPECT_EQ(user::DeviceInfoSet::present_devices(kDeviceInterfaceGuidText, set), 0u);
    if (set.devices().empty()) return -1;
    // set lives in this frame, so the pointers in the request stay valid only for the duration of
    // the provider call.
    const ZynPropPageRequest request{page_kind, &set, &set.devices().front()};
    auto* provider = host.exported<ProviderFn>("ZynSysPropPageProvider");
    return on_ui([&] { return provider(&request, &Sheet::add, &sheet); });
  }

  // The page is destroyed before the frame it sits in, both on the UI thread; clearing page
  // afterwards keeps TearDown from closing it a second time.
  void close_sheet() {
    on_ui([this] {
      ui::destroy_property_sheet_page(sheet.page);
      sheet.frame->Destroy();
    });
    sheet.page = nullptr;
  }

  // Counts the handles the kernel host lists for this process id, so tests can compare counts
  // before and after to see whether the provider left a device open.
  std::size_t handles_of_this_process() const {
    std::size_t count = 0;
    for (const auto& handle : kernel_host.admin()->handles()) count += handle.process_id == static_cast<uint32_t>(getpid());
    return count;
  }

  static wxWindow* property_page() { return find_template_window(kPropertyTemplate); }
  static wxWindow* embedded_control(int id) { return control(find_template_window(kInfoTemplate, property_page()), id); }
  static std::string embedded_description() {
    return on_ui([] {
      auto* box = dynamic_cast<wxTextCtrl*>(embedded_control(1056));
      return box == nullptr ? std::string("<none>") : std::string(box->GetValue().utf8_str());
    });
  }

  Sheet sheet;
};

TEST_F(PropertyPageTest, OtherRequestsAddNothingAndOpenNothing) {
  const std::size_t before = handles_of_this_process();
  // Each of these kinds must be turned down with 0. So must a request without a device set and a
  // null request. No page may be offered and no handle left open.
  for (uint32_t kind : {0u, 1u, 2u, 4u}) EXPECT_EQ(provide(kind), 0) << kind;
  auto* provider = host.exported<ProviderFn>("ZynSysPropPageProvider");
  const ZynPropPageRequest no_set{ZYN_PROP_PAGE_ADVANCED, nullptr, nullptr};
  EXPECT_EQ(on_ui([&] { return provider(&no_set, &Sheet::add, &sheet); }), 0);
  EXPECT_EQ(on_ui([&] { return provider(nullptr, &Sheet::add, &sheet); }), 0);
  EXPECT_EQ(sheet.offered, 0);
  EXPECT_EQ(handles_of_this_process(), before);
}

TEST_F(PropertyPageTest, ARefusedPageClosesTheDevice) {
  const std::size_t before = handles_of_this_process();
  // With the page refused, the provider must offer exactly once, return 0 and close whatever
  // device it opened, so the handle count is back where it started.
  sheet.accept = false;
  EXPECT_EQ(provide(ZYN_PROP_PAGE_ADVANCED), 0);
  EXPECT_EQ(sheet.offered, 1);
  EXPECT_EQ(handles_of_this_process(), before);
}

TEST_F(PropertyPageTest, PageShowsTheBoardAndConfigureStoresADescriptionItShowsAtOnce) {
  const std::size_t before = handles_of_this_process();
  ASSERT_EQ(provide(ZYN_PROP_PAGE_ADVANCED), 1);
  ASSERT_TRUE(ui_eventually([] { return embedded_control(1056) != nullptr; }));
  // A shown page holds exactly one more handle than before; close_sheet at the end must give it
  // back.
  EXPECT_EQ(handles_of_this_process(), before + 1);
  EXPECT_EQ(on_ui([] { return label_of(embedded_control(1047)); }), "TMQ-6608RX");
  // The lambda returns true when the box is missing, so a missing box fails this check just as an
  // editable one does.
  EXPECT_FALSE(on_ui([] {
    auto* box = dynamic_cast<wxTextCtrl*>(embedded_control(1056));
    return box == nullptr || box->IsEditable();
  }));
  EXPECT_FALSE(on_ui([] { return is_enabled(embedded_control(1087)); }));

  click([] { return control(property_page(), 1045); });
  ASSERT_TRUE(ui_eventually([] { return find_template_window(kDialogTemplate) != nullptr; }));
  EXPECT_EQ(on_ui([] { return label_of(dialog_window()); }), kDialogCaption);
  // ChangeValue sends no change event and leaves the control unmodified, so MarkDirty is needed
  // for the dialog to treat the description as edited.
  on_ui([] {
    auto* box = dynamic_cast<wxTextCtrl*>(control(find_template_window(kInfoTemplate, dialog_window()), 1056));
    if (box == nullptr) throw std::runtime_error("no description box in the dialog");
    box->ChangeValue("Bench 7");
    box->MarkDirty();
  });
  click_dialog(1);
  ASSERT_TRUE(dialog_gone());
  // After the dialog is confirmed, the page must show the new description without being reopened.
  EXPECT_TRUE(ui_eventually([] { return embedded_description() == "Bench 7"; })) << embedded_description();

  close_sheet();
  EXPECT_EQ(handles_of_this_process(), before);
}

TEST_F(PropertyPageTest, BoardHeldWithControlElsewhereIsShownReadOnly) {
  // The fixture holds the board with control first, so the page's info part must be disabled and
  // the dialog caption must carry " [ReadOnly]".
  open_device(ZYN_OPEN_CONTROL);
  ASSERT_EQ(provide(ZYN_PROP_PAGE_ADVANCED), 1);
  ASSERT_TRUE(ui_eventually([] { return embedded_control(1056) != nullptr; }));
  EXPECT_FALSE(on_ui([] {
    wxWindow* info = find_template_window(kInfoTemplate, property_page());
    return info == nullptr || info->IsEnabled();
  }));
  click([] { return control(property_page(), 1045); });
  ASSERT_TRUE(ui_eventually([] { return find_template_window(kDialogTemplate) != nullptr; }));
  EXPECT_EQ(on_ui([] { return label_of(dialog_window()); }), std::string(kDialogCaption) + " [ReadOnly]");
  click_dialog(2);
  ASSERT_TRUE(dialog_gone());
}

}  // namespace
}  // namespace zyn::test
