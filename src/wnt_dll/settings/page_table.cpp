// The settings dialog's pages, in page-table order. Adding a page: define its
// factory (declared in page_factories.h) in the page's file and name it in its row.
#include "wnt_dll/settings/page_table.h"

#include "wnt_dll/settings/page_factories.h"

namespace zyn::settings {

const PageTable kPageTable{{
    // DeviceInfoPage, template 108
    {PageSlot::DeviceInfo, &make_device_info_page},

    // DiInterruptPage, template 122
    {PageSlot::DiInterrupt, &make_di_interrupt_page},

    // DiPatternMatchPage, template 123
    {PageSlot::DiPatternMatch, &make_di_pattern_match_page},

    // DiStatusChangePage, template 124
    {PageSlot::DiStatusChange, &make_di_status_change_page},

    // DoInitialStatePage, template 104
    {PageSlot::DoInitialState, &make_do_initial_state_page},

    // EventCounterPage, template 203
    {PageSlot::EventCounter, &make_event_counter_page},

    // FrequencyMeasurementPage, template 204
    {PageSlot::FrequencyMeasurement, &make_frequency_measurement_page},

    // FirmwarePage, template 114
    {PageSlot::Firmware, &make_firmware_page},
}};

}  // namespace zyn::settings
