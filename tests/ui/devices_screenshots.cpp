// Renders the device manager of two simulated boards into PNG files: the
// manager (<folder>/devices-manager.png) and the first board's properties with
// its "General" page (<folder>/devices-general.png) and its "Device
// Configuration" page (<folder>/devices-properties.png).
// Usage: devices_screenshots <folder>   (needs an X display; see scripts/screenshots)
#include <gdk/gdk.h>
#include <wx/notebook.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "device_manager_window.h"
#include "kernel_host_process.h"
#include "support/ui_driver.h"
#include "templates.h"

namespace {

using namespace zyn;
using namespace zyn::test;

// UI thread: saves what the screen shows of a window.
bool save_window(wxWindow* window, const std::filesystem::path& file) {
  if (window == nullptr) return false;
  const wxRect area = window->GetScreenRect();
  GdkPixbuf* picture =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.width, area.height);
  if (picture == nullptr) return false;
  const gboolean saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved != FALSE;
}

bool shown(int template_id) {
  return ui_eventually([template_id] {
    wxWindow* window = find_template_window(template_id);
    return window != nullptr && window->IsShownOnScreen();
  });
}

bool save(int template_id, const std::filesystem::path& file) {
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let it paint
  if (!on_ui([&] { return save_window(find_template_window(template_id), file); })) {
    std::cerr << "devices_screenshots: could not save " << file << "\n";
    return false;
  }
  std::cout << file.string() << "\n";
  return true;
}

int run(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  e2e::KernelHostProcess kernel_host(
      {.boards = {"switch=3,bus=2,slot=5", "switch=4,bus=3,slot=1"}, .driver = {}, .arguments = {}});
  devices::DeviceManagerWindow* manager = nullptr;
  on_ui([&] { manager = devices::DeviceManagerWindow::open([&] { manager = nullptr; }); });
  if (manager == nullptr || !shown(devices::kManagerTemplate.id)) {
    std::cerr << "devices_screenshots: the device manager did not open\n";
    return 1;
  }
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
    if (tabs != nullptr && tabs->GetPageCount() > 1) tabs->SetSelection(1);
  });
  if (!save(devices::kPropertiesTemplate.id, folder / "devices-properties.png")) status = 1;
  on_ui([&] {
    if (manager != nullptr) manager->close();
  });
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
