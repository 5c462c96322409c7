#pragma once
// The page table: one slot per page kind, in the order in which the dialog
// applies its pages. Each row names the page's factory; a row without one (a
// page not built) leaves its slot empty, and its tree items show a blank area.
#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "wnt_dll/settings/settings_page.h"

namespace zyn::settings {

enum class PageSlot : std::size_t {
  DeviceInfo,            // "Device"
  DiInterrupt,           // "Digital Input/Output", "DI Interrupt"
  DiPatternMatch,        // "DI Pattern Match Interrupt"
  DiStatusChange,        // "DI Status Change Interrupt"
  DoInitialState,        // "DO Port Initial Status", "DI Inverse Ports"
  EventCounter,          // "Counter", "Event Counter"
  FrequencyMeasurement,  // "Frequency Measurement"
  Firmware,              // "Update Firmware"
};
inline constexpr std::size_t kPageSlotCount = 8;

using PageFactory = std::unique_ptr<SettingsPage> (*)();

struct PageRow {
  PageSlot slot;
  PageFactory make;  // null: the page is not built
};

using PageTable = std::array<PageRow, kPageSlotCount>;

// The pages of the settings dialog.
extern const PageTable kPageTable;

}  // namespace zyn::settings
