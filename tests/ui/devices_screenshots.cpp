// Renders the device manager of two simulated boards into PNG files: the
// manager (<folder>/devices-manager.png) and the first board's properties with
// its "General" page (<folder>/devices-general.png) and its "Device
// Configuration" page (<folder>/devices-properties.png), and its test panels
// at work, one picture per tab (<folder>/devices-panel-*.png).
// Usage: devices_screenshots <folder>   (needs an X display; see scripts/screenshots)
#include <gdk/gdk.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "device_manager_window.h"
#include "kernel_host_process.h"
#include "support/ui_driver.h"
#include "counter_page.h"
#include "templates.h"
#include "test_panel_ids.h"
#include "test_panel_window.h"

namespace {

using namespace zyn;
using namespace zyn::test;

// UI thread: saves what the screen shows of a window.
bool save_window(wxWindow* window, const std::filesystem::path& file) {
  // Returns false without a window, or when either the capture or the save fails.
  if (window == nullptr) return false;
  const wxRect area = window->GetScreenRect();
  // Copies pixels from the root window at the window's screen rectangle, so whatever lies on top
  // of it on the screen is captured too.
  GdkPixbuf* picture =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.width, area.height);
  if (picture == nullptr) return false;
  const gboolean saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
  // The pixbuf is released whether or not the save succeeded.
  g_object_unref(picture);
  return saved != FALSE;
}

bool shown(int template_id) {
  // Polls until a window of that template exists and is shown on screen.
  return ui_eventually([template_id] {
    wxWindow* window = find_template_window(template_id);
    return window != nullptr && window->IsShownOnScreen();
  });
}

bool save(int template_id, const std::filesystem::path& file) {
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let it paint
  // Captured on the UI thread; the printed path tells the caller which file was written.
  if (!on_ui([&] { return save_window(find_template_window(template_id), file); })) {
    std::cerr << "devices_screenshots: could not save " << file << "\n";
    return false;
  }
  std::cout << file.string() << "\n";
  return true;
}

namespace panel = devices::panel;
constexpr const char* kPanelCaption = "Board 0 Test Panels";

// UI thread: the control `id` of the test panels.
wxWindow* panel_control(int id) {
  wxWindow* window = find_top_level(kPanelCaption);
  // Null while the test panels are not open; the id is looked up only inside their window.
  return window == nullptr ? nullptr : wxWindow::FindWindowById(id, window);
}

// UI thread: a user's pick and press, as the controls' own events.
void choose(int id, int index) {
  // SetSelection sends no event, so the choice event is built and processed by hand, as a user's
  // pick would raise it; a missing control is skipped.
  auto* choice = dynamic_cast<wxChoice*>(panel_control(id));
  if (choice == nullptr) return;
  choice->SetSelection(index);
  wxCommandEvent picked(wxEVT_CHOICE, id);
  picked.SetEventObject(choice);
  picked.SetInt(index);
  choice->GetEventHandler()->ProcessEvent(picked);
}
void press(int id) {
  wxWindow* button = panel_control(id);
  if (button == nullptr) return;
  // Processed directly on the button's handler, so the panel reacts before this call returns.
  wxCommandEvent pressed(wxEVT_BUTTON, id);
  pressed.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(pressed);
}
void toggle(int id) {
  auto* button = dynamic_cast<wxToggleButton*>(panel_control(id));
  if (button == nullptr) return;
  // SetValue sends no event either, so the toggled event carries the new state in SetInt.
  button->SetValue(!button->GetValue());
  wxCommandEvent toggled(wxEVT_TOGGLEBUTTON, id);
  toggled.SetEventObject(button);
  toggled.SetInt(button->GetValue());
  button->GetEventHandler()->ProcessEvent(toggled);
}

bool save_panel_tab(int tab, const std::filesystem::path& file) {
  on_ui([tab] {
    // Switches the notebook to the tab and lets it paint before the whole panel window is
    // captured.
    if (auto* tabs = dynamic_cast<wxNotebook*>(panel_control(panel::kIdPages))) tabs->SetSelection(static_cast<std::size_t>(tab));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (!on_ui([&] { return save_window(find_top_level(kPanelCaption), file); })) {
    std::cerr << "devices_screenshots: could not save " << file << "\n";
    return false;
  }
  std::cout << file.string() << "\n";
  return true;
}

// The test panels of board 0 with inputs moving, outputs set, an event caught
// and counter 0's timer pulse measured on counter 1.
int save_test_panels(devices::DeviceManagerWindow& manager, e2e::KernelHostProcess& kernel_host,
                     const std::filesystem::path& folder) {
  // The properties' page holds the board; the panels are to take control of it.
  on_ui([] {
    // Closing the properties releases the board they hold.
    if (wxWindow* properties = find_template_window(devices::kPropertiesTemplate.id)) properties->Close();
  });
  if (!ui_eventually([] { return find_template_window(devices::kPropertiesTemplate.id) == nullptr; })) {
    std::cerr << "devices_screenshots: the properties did not close\n";
    return 1;
  }
  auto admin = kernel_host.admin();
  admin->command("wire 2:5 0 1");
  on_ui([&] { manager.open_test_panels(); });
  if (!ui_eventually([] { return panel_control(panel::kIdPages) != nullptr; })) {
    std::cerr << "devices_screenshots: the test panels did not open\n";
    return 1;
  }
  on_ui([] {
    // Sets output bits 7, 5, 2 and 0 of port 0 by toggling their buttons.
    for (const int bit : {7, 5, 2, 0}) toggle(panel::id_do_bit(0, bit));
    // Counter 0 produces the timer pulse and counter 1 measures its frequency; both are started
    // before arming.
    choose(panel::id_counter(0, panel::kCounterFunction), static_cast<int>(devices::CounterFunction::TimerPulse));
    press(panel::id_counter(0, panel::kCounterStart));
    choose(panel::id_counter(1, panel::kCounterFunction), static_cast<int>(devices::CounterFunction::Frequency));
    press(panel::id_counter(1, panel::kCounterStart));
    press(panel::kIdArm);
  });
  // 24 steps of 120 ms (about 2.9 s): port 0 reads 0x3C shifted by 0, 1 or 2 within 8 bits (0x3C,
  // 0x78, 0xF0), port 1 alternates 0x18 and 0x81, and steps 0, 8 and 16 send a pulse.
  for (unsigned step = 0; step < 24; ++step) {
    admin->set_di("2:5", 0, (0x3Cu << (step % 3)) & 0xFF);
    admin->set_di("2:5", 1, step % 2 ? 0x81 : 0x18);
    if (step % 8 == 0) admin->command("pulse-di 2:5 0 0 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  int status = 0;
  // Names follow the tab order; a failed save sets status 1 but every tab is still tried.
  const char* const names[] = {"devices-panel-di.png", "devices-panel-do.png", "devices-panel-interrupts.png",
                               "devices-panel-counters.png"};
  for (int tab = 0; tab < 4; ++tab)
    if (!save_panel_tab(tab, folder / names[tab])) status = 1;
  return status;
}

int run(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The kernel host lives for the whole run, so both boards exist until run returns.
  e2e::KernelHostProcess kernel_host(
      {.boards = {"switch=3,bus=2,slot=5", "switch=4,bus=3,slot=1"}, .driver = {}, .arguments = {}});
  devices::DeviceManagerWindow* manager = nullptr;
  // The callback clears manager when the window closes, so the final close is skipped once it has
  // already gone.
  on_ui([&] { manager = devices::DeviceManagerWindow::open([&] { manager = nullptr; }); });
  if (manager == nullptr || !shown(devices::kManagerTemplate.id)) {
    std::cerr << "devices_screenshots: the device manager did not open\n";
    return 1;
  }
  // A failed save only sets status 1; the later pictures are still taken.
  int status = save(devices::kManagerTemplate.id, folder / "devices-manager.png") ? 0 : 1;

  // The manager selects the first board itself.
  on_ui([&] { manager->open_selected(); });
  if (!shown(devices::kPropertiesTemplate.id)) {
    std::cerr << "devices_screenshots: the properties did not open\n";
    return 1;
  }
  if (!save(devices::kPropertiesTemplate.id, folder / "devices-general.png")) status = 1;
  on_ui([] {
    auto* tabs = dynamic_cast<wxNotebook*>(control(find_template_window(devices::kPropertiesTemplate.id),
                                                   devices::kIdPageTabs));
    // Switches to the second tab only when the provider's page exists.
    if (tabs != nullptr && tabs->GetPageCount() > 1) tabs->SetSelection(1);
  });
  if (!save(devices::kPropertiesTemplate.id, folder / "devices-properties.png")) status = 1;
  if (save_test_panels(*manager, kernel_host, folder) != 0) status = 1;
  on_ui([&] {
    if (manager != nullptr) manager->close();
  });
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits 2 on a wrong argument count and 1 when any step fails or throws.
  if (argc != 2) {
    std::cerr << "usage: devices_screenshots <folder>\n";
    return 2;
  }
  try {
    return run(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "devices_screenshots: " << error.what() << "\n";
    return 1;
  }
}
