// The settings dialog's pages, in page-table order. Adding a page: define its
// factory (declared in page_factories.h) in the page's file and name it in its row.
#include "wnt_dll/settings/page_table.h"

#include "wnt_dll/settings/page_factories.h"

namespace zyn::settings {

const PageTable kPageTable{{
    // DeviceInfoPage, template 108
    {PageSlot::DeviceInfo, &make_device_info_page},

    // DiInterruptPage, template 122
    {PageSlot::DiInterrupt, nullptr},

    // DiPatternMatchPage, template 123
    {PageSlot::DiPatternMatch, nullptr},

    // DiStatusChangePage, template 124
    {PageSlot::DiStatusChange, nullptr},

    // DoInitialStatePage, template 104
    {PageSlot::DoInitialState, nullptr},

    // EventCounterPage, template 203
    {PageSlot::EventCounter, nullptr},

    // FrequencyMeasurementPage, template 204
    {PageSlot::FrequencyMeasurement, nullptr},

    // FirmwarePage, template 114
    {PageSlot::Firmware, nullptr},
}};

}  // namespace zyn::settings
