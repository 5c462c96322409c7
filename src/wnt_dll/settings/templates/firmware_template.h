/*
 * Lays out two groups and a note. The first picks a firmware file: a read-only path edit, a Load
 * button, and the version in the file and in the device. The second runs the update: a progress
 * bar, a percentage edit marked kStyleDisabled, and a Download button.
 */
#pragma once
// Dialog template 114: the firmware update page.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

// The ids 1095 to 1101 are contiguous but do not follow the layout order: the progress bar, drawn
// below the Load button, has the lowest. 1095 to 1098 are also pattern-match ids, so they name
// controls only within this template.
inline constexpr int kIdFirmwareProgress = 1095;
inline constexpr int kIdFirmwarePath = 1096;
inline constexpr int kIdFirmwareLoad = 1097;
inline constexpr int kIdFirmwareFileVersion = 1098;
inline constexpr int kIdFirmwareDeviceVersion = 1099;
inline constexpr int kIdFirmwarePercentage = 1100;
inline constexpr int kIdFirmwareDownload = 1101;

namespace firmware_detail {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::kNoId;

// The version labels start empty. The note label is 60 units tall, and its text breaks lines with
// embedded newline characters.
inline constexpr std::array kControls{
    ControlTemplate{kNoId, ControlKind::GroupBox, "Select Firmware File", {6, 4, 258, 92}},
    ControlTemplate{kNoId, ControlKind::Label, "Files:", {14, 22, 30, 10}},
    ControlTemplate{kIdFirmwarePath, ControlKind::Edit, "", {46, 20, 160, 14}, ui::kStyleReadOnly},
    ControlTemplate{kIdFirmwareLoad, ControlKind::PushButton, "Load", {210, 19, 46, 16}},
    ControlTemplate{kNoId, ControlKind::Label, "Firmware version in file:", {14, 46, 100, 10}},
    ControlTemplate{kIdFirmwareFileVersion, ControlKind::Label, "", {118, 46, 138, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Firmware version in device:", {14, 64, 100, 10}},
    ControlTemplate{kIdFirmwareDeviceVersion, ControlKind::Label, "", {118, 64, 138, 10}},
    ControlTemplate{kNoId, ControlKind::GroupBox, "Update Firmware", {6, 102, 258, 60}},
    ControlTemplate{kIdFirmwareProgress, ControlKind::ProgressBar, "", {14, 120, 190, 12}},
    ControlTemplate{kIdFirmwarePercentage, ControlKind::Edit, "", {208, 119, 48, 14}, ui::kStyleDisabled},
    ControlTemplate{kIdFirmwareDownload, ControlKind::PushButton, "Download", {208, 140, 48, 16}},
    ControlTemplate{kNoId, ControlKind::Label,
                    "Note:\nDo not close the device before the download process is finish. \nEntering system sleep "
                    "mode during download process could make the firmware abnormal, and it's needed to execute the "
                    "download process again.",
                    {6, 172, 258, 60}},
};

}  // namespace firmware_detail

// Page 114, sized 270 by 282 like the other page templates.
inline constexpr ui::DialogTemplate kFirmwareTemplate{114, "", 270, 282, firmware_detail::kControls};

}  // namespace zyn::settings
