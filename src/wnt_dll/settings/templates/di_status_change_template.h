/*
 * Uses the pattern-match layout without the pattern value line. There are two port rows of bit
 * labels Bit7 to Bit0, with a checkbox under each. Port 1 is drawn 47 units below Port 0 (group
 * box 5 → 52, labels 18 → 65, checkboxes 29 → 76), since each group box is only 42 tall.
 * kDiStatusChangeRows lists each row's 18 ids in kControls order: group box, caption, eight bit
 * labels, eight checkboxes.
 */
#pragma once
// Dialog template 124: the status-change interrupt of the DI ports.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

namespace di_status_change_detail {

using ui::ControlKind;
using ui::ControlTemplate;

// Checkbox ids fall from left to right: the box for bit n is 1065 + n on Port 0 and 1073 + n on
// Port 1. For example, Bit0 of Port 1 is 1073 and Bit7 of Port 0 is 1072. Label and checkbox x
// positions match those of the pattern-match page.
inline constexpr std::array kControls{
    ControlTemplate{1208, ControlKind::GroupBox, "Port 0", {5, 5, 260, 42}},
    ControlTemplate{5300, ControlKind::Label, "Enabled Channel:", {14, 31, 70, 10}},
    ControlTemplate{5301, ControlKind::Label, "Bit7", {92, 18, 18, 9}},
    ControlTemplate{5302, ControlKind::Label, "Bit6", {113, 18, 18, 9}},
    ControlTemplate{5303, ControlKind::Label, "Bit5", {134, 18, 18, 9}},
    ControlTemplate{5304, ControlKind::Label, "Bit4", {155, 18, 18, 9}},
    ControlTemplate{5305, ControlKind::Label, "Bit3", {176, 18, 18, 9}},
    ControlTemplate{5306, ControlKind::Label, "Bit2", {197, 18, 18, 9}},
    ControlTemplate{5307, ControlKind::Label, "Bit1", {218, 18, 18, 9}},
    ControlTemplate{5308, ControlKind::Label, "Bit0", {239, 18, 18, 9}},
    ControlTemplate{1072, ControlKind::CheckBox, "", {95, 29, 12, 12}},
    ControlTemplate{1071, ControlKind::CheckBox, "", {116, 29, 12, 12}},
    ControlTemplate{1070, ControlKind::CheckBox, "", {137, 29, 12, 12}},
    ControlTemplate{1069, ControlKind::CheckBox, "", {158, 29, 12, 12}},
    ControlTemplate{1068, ControlKind::CheckBox, "", {179, 29, 12, 12}},
    ControlTemplate{1067, ControlKind::CheckBox, "", {200, 29, 12, 12}},
    ControlTemplate{1066, ControlKind::CheckBox, "", {221, 29, 12, 12}},
    ControlTemplate{1065, ControlKind::CheckBox, "", {242, 29, 12, 12}},
    ControlTemplate{1209, ControlKind::GroupBox, "Port 1", {5, 52, 260, 42}},
    ControlTemplate{5320, ControlKind::Label, "Enabled Channel:", {14, 78, 70, 10}},
    ControlTemplate{5321, ControlKind::Label, "Bit7", {92, 65, 18, 9}},
    ControlTemplate{5322, ControlKind::Label, "Bit6", {113, 65, 18, 9}},
    ControlTemplate{5323, ControlKind::Label, "Bit5", {134, 65, 18, 9}},
    ControlTemplate{5324, ControlKind::Label, "Bit4", {155, 65, 18, 9}},
    ControlTemplate{5325, ControlKind::Label, "Bit3", {176, 65, 18, 9}},
    ControlTemplate{5326, ControlKind::Label, "Bit2", {197, 65, 18, 9}},
    ControlTemplate{5327, ControlKind::Label, "Bit1", {218, 65, 18, 9}},
    ControlTemplate{5328, ControlKind::Label, "Bit0", {239, 65, 18, 9}},
    ControlTemplate{1080, ControlKind::CheckBox, "", {95, 76, 12, 12}},
    ControlTemplate{1079, ControlKind::CheckBox, "", {116, 76, 12, 12}},
    ControlTemplate{1078, ControlKind::CheckBox, "", {137, 76, 12, 12}},
    ControlTemplate{1077, ControlKind::CheckBox, "", {158, 76, 12, 12}},
    ControlTemplate{1076, ControlKind::CheckBox, "", {179, 76, 12, 12}},
    ControlTemplate{1075, ControlKind::CheckBox, "", {200, 76, 12, 12}},
    ControlTemplate{1074, ControlKind::CheckBox, "", {221, 76, 12, 12}},
    ControlTemplate{1073, ControlKind::CheckBox, "", {242, 76, 12, 12}},
};

}  // namespace di_status_change_detail

// Page 124, sized 270 by 282 like the other page templates.
inline constexpr ui::DialogTemplate kDiStatusChangeTemplate{124, "Status Change Interrupt Configuration", 270, 282, di_status_change_detail::kControls};

// The ids of the two rows; a row is shown only when the board has it.
inline constexpr std::array<std::array<int, 18>, 2> kDiStatusChangeRows{
    std::array{1208, 5300, 5301, 5302, 5303, 5304, 5305, 5306, 5307, 5308, 1072, 1071, 1070, 1069, 1068, 1067, 1066, 1065},
    std::array{1209, 5320, 5321, 5322, 5323, 5324, 5325, 5326, 5327, 5328, 1080, 1079, 1078, 1077, 1076, 1075, 1074, 1073},
};

}  // namespace zyn::settings
