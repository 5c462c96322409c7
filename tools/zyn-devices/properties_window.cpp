/*
 * Builds a board's properties dialog. It finds the board by instance id in a present-device set,
 * fills a General tab, then loads its class's provider library and asks it for advanced pages,
 * each arriving through add_page as a tab. Commands on those pages refill the General tab from a
 * freshly read set. Closing waits for running modal loops, destroys the provider pages, then the
 * window; on_destroyed deletes the object and only then calls the closed callback.
 */
#include "properties_window.h"

#include <map>

#include "device_list.h"
#include "platform/user/device_class.h"
#include "templates.h"
#include "zyn48io.h"
#include "zyn48io_host.h"

namespace zyn::devices {

namespace {

using Provider = int (*)(const ZynPropPageRequest*, ZynAddPropPageFn, void*);

// The "General" page hears nothing; its listener outlives every window, since
// the page window goes after the properties window's own end.
ui::WindowListener& quiet_listener() {
  // Quiet overrides nothing, so the General page gets the default handling of ui::WindowListener.
  struct Quiet final : ui::WindowListener {};
  static Quiet listener;
  return listener;
}

// Provider libraries stay loaded while the program runs: pages they made may
// still be on their way out when a window closes.
Provider load_provider(const user::DeviceClassInfo& info, std::string& problem) {
  static std::map<std::string, ZynHostLibrary*> loaded;
  // operator[] creates a null entry on first use; a non-null entry means the library is already
  // loaded and is reused.
  ZynHostLibrary*& library = loaded[info.provider_library];
  if (library == nullptr) {
    if (const std::uint32_t error = ZynHostLoadNamed(info.provider_library.c_str(), &library); error != 0) {
      problem = info.provider_library + " cannot be loaded: " + ZynHostErrorText(error);
      return nullptr;
    }
  }
  // The entry is looked up on every call. A missing entry returns null with a problem, but the
  // library stays loaded.
  auto provider = reinterpret_cast<Provider>(ZynHostProcedure(library, info.provider_entry.c_str()));
  if (provider == nullptr) problem = info.provider_library + " has no entry " + info.provider_entry;
  return provider;
}

}  // namespace

PropertiesWindow::PropertiesWindow(std::string instance_id, std::function<void()> closed)
    : instance_id_(std::move(instance_id)), closed_(std::move(closed)) {}

PropertiesWindow* PropertiesWindow::open(const std::string& instance_id, std::function<void()> closed,
                                         std::string& problem) {
  // The object owns itself once built: on_destroyed deletes it. Every failure path before that
  // deletes it here.
  auto* properties = new PropertiesWindow(instance_id, std::move(closed));
  if (user::DeviceInfoSet::present_devices({}, properties->set_, true) != 0) {
    // The device list is read again only to get a sentence that explains the failure.
    problem = read_device_list().problem;
    delete properties;
    return nullptr;
  }
  for (const user::DeviceInfoData& device : properties->set_.devices()) {
    if (device.instance_id != instance_id) continue;
    if (properties->build(device)) return properties;
    problem = "the properties window cannot be made";
    delete properties;
    return nullptr;
  }
  problem = "the kernel host no longer lists " + instance_id;
  delete properties;
  return nullptr;
}

bool PropertiesWindow::build(const user::DeviceInfoData& device) {
  window_ = ui::Window::create_dialog(kPropertiesTemplate, {}, *this);
  if (window_ == nullptr) return false;
  window_->set_caption(board_description(device) + " (" + device.location + ") Properties");
  // If the General tab cannot be made, the dialog still opens with only the provider pages.
  general_ = ui::Window::create_child(kGeneralTemplate, window_->tab_add(kIdPageTabs, kGeneralTemplate.caption),
                                      nullptr, quiet_listener());
  if (general_ != nullptr) {
    fill_general(device);
    general_->show(true);
  }
  const std::string pages = add_provider_pages(device);
  // The provider summary is set after the provider has run, because add_provider_pages produces
  // it.
  if (general_ != nullptr) general_->set_text(kIdGeneralPages, pages);
  window_->show(true);
  return true;
}

void PropertiesWindow::fill_general(const user::DeviceInfoData& device) {
  user::DeviceClassInfo info;
  if (user::service_device_class(device.service, info) != 0) info = {};
  general_->set_text(kIdGeneralName, board_description(device));
  general_->set_text(kIdGeneralClass, class_label(info));
  general_->set_text(kIdGeneralInstance, device.instance_id);
  general_->set_text(kIdGeneralLocation, "PCI bus " + device.location + " (switch " +
                                             std::to_string(device.switch_value) + ")");
  general_->set_text(kIdGeneralDeviceNumber, device.device_number < 0 ? "none" : std::to_string(device.device_number));
  general_->set_text(kIdGeneralDriver, device.service.empty() ? "none" : device.service);
  general_->set_text(kIdGeneralState, state_sentence(device));
}

std::string PropertiesWindow::add_provider_pages(const user::DeviceInfoData& device) {
  user::DeviceClassInfo info;
  if (user::service_device_class(device.service, info) != 0 || info.provider_library.empty())
    return "none registered for its class";
  std::string problem;
  const Provider provider = load_provider(info, problem);
  if (provider == nullptr) return problem;
  const std::string source = info.provider_library + ", " + info.provider_entry;
  const ZynPropPageRequest request{ZYN_PROP_PAGE_ADVANCED, &set_, &device};
  // A provider that returns 0 gets a note that depends on the board's state: a started board added
  // no page, otherwise pages come only while it runs.
  if (provider(&request, &PropertiesWindow::add_page, this) == 0)
    return source + (device.state == "started" ? " (added no page)" : " (adds pages while the board runs)");
  return source;
}

// The provider calls this once per page, with self being the this passed at the request. It
// returns 1 when the page became a tab, and 0 for a null page or a tab or window that could not be
// made.
int PropertiesWindow::add_page(void* page, void* self) {
  auto& properties = *static_cast<PropertiesWindow*>(self);
  auto* sheet_page = static_cast<ui::PropertySheetPage*>(page);
  if (sheet_page == nullptr) return 0;
  const ui::Parent tab = properties.window_->tab_add(kIdPageTabs, ui::property_sheet_page_title(*sheet_page));
  ui::Window* page_window = tab.window == nullptr ? nullptr : ui::property_sheet_page_window(*sheet_page, tab);
  if (page_window == nullptr) return 0;
  page_window->show(true);
  // The callback holds a reference to this window; close destroys the pages before the window, so
  // no command should arrive after the object is gone.
  ui::on_property_sheet_page_command(*sheet_page, [&properties] { properties.refresh_general(); });
  // Kept so that close can destroy every accepted page.
  properties.pages_.push_back(sheet_page);
  return 1;
}

// A page may be running a dialog of its own ("Configure ..."): its pages and
// window go once that dialog has ended, not under it.
// What a page did (a new description, say) shows on the "General" page too.
void PropertiesWindow::refresh_general() {
  // Once closing has begun the pages are being destroyed, so no refresh runs.
  if (general_ == nullptr || closing_) return;
  user::DeviceInfoSet set;
  if (user::DeviceInfoSet::present_devices({}, set, true) != 0) return;
  // The loop does not stop at the first match; each device with this instance id refills the tab.
  for (const user::DeviceInfoData& device : set.devices()) {
    if (device.instance_id != instance_id_) continue;
    fill_general(device);
    window_->set_caption(board_description(device) + " (" + device.location + ") Properties");
  }
}

void PropertiesWindow::close() {
  if (closing_) return;
  // Closing under a running modal loop is deferred until the loops end. close_waiting_ keeps more
  // than one deferred call from being queued; that call re-enters here and proceeds once no loop
  // runs.
  if (ui::modal_loop_running()) {
    if (!close_waiting_) ui::after_modal_loops([this] { close(); });
    close_waiting_ = true;
    return;
  }
  closing_ = true;
  for (ui::PropertySheetPage* page : pages_) ui::destroy_property_sheet_page(page);
  pages_.clear();
  if (window_ != nullptr) window_->destroy();  // on_destroyed deletes this object
}

void PropertiesWindow::raise() {
  if (window_ != nullptr) window_->show(true);
}

void PropertiesWindow::on_command(int id, ui::Notification notification) {
  // Only a click on OK closes; every other command is ignored.
  if (id == kIdOk && notification == ui::Notification::Clicked) close();
}

void PropertiesWindow::on_close_request(int /*command_id*/) { close(); }

void PropertiesWindow::on_destroyed() {
  window_ = nullptr;
  // closed_ is moved out before the object deletes itself. The callback then runs after this
  // object is gone, so it must not reach back into it.
  const std::function<void()> closed = std::move(closed_);
  delete this;
  if (closed) closed();
}

}  // namespace zyn::devices
