// Renders the settings dialog of a simulated board into PNG files, one per tree
// item: the dialog is opened as a host opens it, each item is selected in turn,
// and the screen area of the dialog is saved as <folder>/settings-<item>.png.
// Usage: settings_screenshots <folder>   (needs an X display; see scripts/screenshots)
#include <gdk/gdk.h>
#include <wx/toplevel.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "host_library.h"
#include "kernel_host_process.h"
#include "support/ui_driver.h"

namespace {

using namespace zyn;
using namespace zyn::test;

// Lowercases letters and digits and collapses each run of other characters into one dash, then
// drops a trailing dash. For example, "Bus / Slot" gives "settings-bus", then " " adds '-' while
// "/" and " " are skipped, and the result is settings-bus-slot.png.
std::string file_name_for(const std::string& item) {
  std::string name = "settings-";
  for (char c : item) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (name.back() != '-') {
      name.push_back('-');
    }
  }
  if (name.back() == '-') name.pop_back();
  return name + ".png";
}

wxWindow* dialog() { return find_template_window(105); }

// UI thread: saves what the screen shows of the dialog.
bool save_dialog(const std::filesystem::path& file) {
  wxWindow* window = dialog();
  if (window == nullptr) return false;
  // Captures the dialog's screen rectangle from the root window, so anything lying over the dialog
  // on screen ends up in the picture too.
  const wxRect area = window->GetScreenRect();
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.width,
                                                  area.height);
  if (picture == nullptr) return false;
  const gboolean saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved != FALSE;
}

int run(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  e2e::KernelHostProcess kernel_host({.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}});
  HostLibrary host = load_host_library();
  ZynHandle device = nullptr;
  // Each library function is reached through the host library's slot table, with the signature
  // spelled out at the call.
  if (host.slot<ZynResult(int32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_OPEN)(0, ZYN_OPEN_CONTROL, &device) !=
      ZYN_RESULT_OK) {
    std::cerr << "settings_screenshots: cannot open board 0\n";
    return 1;
  }
  ZynWindow window = 0;
  using ShowFn = ZynResult(ZynHandle, ZynWindow, const ZynRect*, int32_t, uint32_t, ZynWindow*);
  const ZynResult shown =
      host.slot<ShowFn>(ZYN_SLOT_DEVICE_SHOW_CONFIG_DLG_BOX)(device, 0, nullptr, 0, 0, &window);
  // The call is made with 0 as the modal flag, so it returns while the dialog stays open; the wait
  // is for it to be actually on screen before any capture.
  if (shown != ZYN_RESULT_OK || !ui_eventually([] { return dialog() != nullptr && dialog()->IsShownOnScreen(); })) {
    std::cerr << "settings_screenshots: the dialog did not open (result 0x" << std::hex << shown << ")\n";
    return 1;
  }
  auto tree = [] { return dynamic_cast<wxDataViewCtrl*>(control(dialog(), 1043)); };
  int status = 0;
  // The tree lines are read once, up front; leading spaces are stripped so the bare item text is
  // used both to select the item and to name the file.
  for (std::string item : on_ui([&] { return tree_lines(tree()); })) {
    item.erase(0, item.find_first_not_of(' '));
    on_ui([&] { select_tree_item(tree(), item); });
    // Let the page paint itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::filesystem::path file = folder / file_name_for(item);
    if (on_ui([&] { return save_dialog(file); })) {
      std::cout << file.string() << "\n";
    } else {
      std::cerr << "settings_screenshots: could not save " << file << "\n";
      status = 1;
    }
  }
  // The dialog is destroyed on the UI thread and the device is closed only after the dialog is
  // gone or the wait has run out; the wait's result is ignored.
  on_ui([] { dialog()->Destroy(); });
  ui_eventually([] { return dialog() == nullptr; });
  host.slot<ZynResult(ZynHandle)>(ZYN_SLOT_DEVICE_CLOSE)(device);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::cerr << "usage: settings_screenshots <folder>\n";
    // "--help" as the only argument exits 0; any other argument count exits 2.
    return argc == 2 ? 0 : 2;
  }
  try {
    return run(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "settings_screenshots: " << error.what() << "\n";
    return 1;
  }
}
