#pragma once
// The factory of each page, defined in the page's own file under pages/ and
// named in its row of the page table.
#include <memory>

#include "wnt_dll/settings/settings_page.h"

namespace zyn::settings {

std::unique_ptr<SettingsPage> make_device_info_page();
std::unique_ptr<SettingsPage> make_di_interrupt_page();
std::unique_ptr<SettingsPage> make_di_pattern_match_page();
std::unique_ptr<SettingsPage> make_di_status_change_page();
std::unique_ptr<SettingsPage> make_do_initial_state_page();
std::unique_ptr<SettingsPage> make_event_counter_page();
std::unique_ptr<SettingsPage> make_frequency_measurement_page();
std::unique_ptr<SettingsPage> make_firmware_page();

}  // namespace zyn::settings
