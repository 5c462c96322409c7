#pragma once
// How the library hands a dialog call to the settings module: the module file
// that lives beside libZyn48io.so, its entry point, and what the library tells
// it about the open device. The library itself links no window system; the
// module is loaded on the first dialog call and never unloaded.
#include <cstdint>

#include "common/shared_block.h"
#include "zyn48io.h"

namespace zyn::settings {

inline constexpr const char* kSettingsModuleFile = "libZyn48ioSettings.so";
inline constexpr const char* kShowDialogEntry = "ZynSettingsShowDialog";
inline constexpr const char* kAddPropertyPageEntry = "ZynSettingsAddPropertyPage";
inline constexpr const char* kApplyFailuresEntry = "ZynSettingsApplyFailures";

// One device request with an input and an output buffer, as the kernel channel
// sends it; `returned` receives the output bytes the driver filled.
using SendRequestFn = ZynResult (*)(ZynHandle device, std::uint32_t code, const void* input,
                                    std::uint32_t input_length, void* output, std::uint32_t output_length,
                                    std::uint32_t* returned);

// An open device as the dialog and its pages see it. The handle is borrowed:
// the host keeps the device open while the dialog lives, so the block stays mapped.
struct SettingsDevice {
  ZynHandle handle = nullptr;
  const DEVICE_SHARED_DATA* block = nullptr;
  bool control = false;  // opened with control access
  SendRequestFn send_request = nullptr;
};

// The module's entry: the arguments of ZynDeviceShowConfigDlgBox after the
// library checked the handle and the out window (already set to 0).
using ShowDialogFn = ZynResult (*)(const SettingsDevice* device, ZynWindow parent, const ZynRect* rect,
                                   int32_t value_source, uint32_t modal, ZynWindow* window);

// The module's entry for the device manager: makes the "Device Configuration"
// page for a device the library opened and hands it to `add_page`. The page
// owns the device from this call on: every path that adds no page closes it.
// Non-zero when the property sheet took the page.
using AddPropertyPageFn = int (*)(const SettingsDevice* device, ZynAddPropPageFn add_page, void* argument);

// The module's count of OK/Save presses whose pages could not all be applied.
using ApplyFailuresFn = uint32_t (*)();

}  // namespace zyn::settings
