#pragma once
// Dialog template 107: the "Device Configuration" page of the board's
// properties in a device manager. The device information page sits in frame
// 1057; "Configure ..." opens the settings dialog.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

inline constexpr int kIdConfigure = 1045;
inline constexpr int kIdInfoFrame = 1057;

namespace device_property_detail {

inline constexpr std::array kControls{
    ui::ControlTemplate{ui::kNoId, ui::ControlKind::Label, "Basic Information", {7, 5, 120, 10}},
    ui::ControlTemplate{kIdInfoFrame, ui::ControlKind::Frame, "", {7, 17, 270, 260}},
    ui::ControlTemplate{kIdConfigure, ui::ControlKind::PushButton, "Configure ...", {207, 282, 70, 16}},
};

}  // namespace device_property_detail

inline constexpr ui::DialogTemplate kDevicePropertyTemplate{107, "Device Configuration", 284, 304,
                                                            device_property_detail::kControls};

}  // namespace zyn::settings
