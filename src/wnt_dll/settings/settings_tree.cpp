/*
 * Turns the board's shared block into the ordered list of settings tree items. Each item stores
 * its parent as an index into the same vector, so a parent must be appended before its children.
 * "Device" is always first and "Update Firmware" always last. The DIO group always appears, while
 * the counter group and each DIO child appear only with a non-zero count.
 */
#include "wnt_dll/settings/settings_tree.h"

namespace zyn::settings {

std::vector<TreeEntry> settings_tree(const DEVICE_SHARED_DATA& block) {
  std::vector<TreeEntry> items;
  // Returns the new item's index. For example, "Device" gets 0, so dio is 1 and every DIO child
  // names parent 1.
  auto add = [&](const char* text, std::optional<std::size_t> parent, PageSlot page, bool expanded = false) {
    items.push_back({text, parent, page, expanded});
    return items.size() - 1;
  };
  add("Device", std::nullopt, PageSlot::DeviceInfo);

  // Shows the DI interrupt page even without interrupt channels (no rows then).
  const std::size_t dio = add("Digital Input/Output", std::nullopt, PageSlot::DiInterrupt, true);
  if (block.DiintChannelCount != 0) add("DI Interrupt", dio, PageSlot::DiInterrupt);
  if (block.DiPmPortCount != 0) add("DI Pattern Match Interrupt", dio, PageSlot::DiPatternMatch);
  if (block.DiCosPortCount != 0) add("DI Status Change Interrupt", dio, PageSlot::DiStatusChange);
  if (block.DoPortCount != 0) {
    add("DO Port Initial Status", dio, PageSlot::DoInitialState);
    // Needs DO and DI ports both, and opens the same page as the item just above it.
    if (block.DiPortCount != 0) add("DI Inverse Ports", dio, PageSlot::DoInitialState);
  }

  if (block.CntrChannelCount != 0) {
    const std::size_t counter = add("Counter", std::nullopt, PageSlot::EventCounter, true);
    add("Event Counter", counter, PageSlot::EventCounter);
    add("Frequency Measurement", counter, PageSlot::FrequencyMeasurement);
  }

  add("Update Firmware", std::nullopt, PageSlot::Firmware);
  return items;
}

}  // namespace zyn::settings
