/*
 * Lays out two port rows with the same layout, Port 1 drawn 77 units below Port 0 (group box 5 →
 * 82, bit labels 18 → 95, checkboxes 29 → 106). Each row has a caption and bit labels Bit7 to Bit0
 * from left to right, with a checkbox under each. Below them, a pattern value edit sits between a
 * "0x" prefix and a range label. kDiPatternMatchRows lists each row's 22 ids in the same order as
 * kControls.
 */
#pragma once
// Dialog template 123: the pattern-match interrupt of the DI ports.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

namespace di_pattern_match_detail {

using ui::ControlKind;
using ui::ControlTemplate;

// Columns step 21 units from x 92, with each checkbox 3 units right of its label. Checkbox ids
// fall from left to right: the box for bit n is 1081 + n on Port 0 and 1089 + n on Port 1, so Bit5
// of Port 1 is 1094. The pattern edits are 1097 and 1098. These numbers recur in other templates
// (1088 is also kIdInitOnLoadNo, 1097 is kIdFirmwareLoad), so an id names a control only within
// its own template.
inline constexpr std::array kControls{
    ControlTemplate{1182, ControlKind::GroupBox, "Port 0", {5, 5, 260, 70}},
    ControlTemplate{5230, ControlKind::Label, "Enabled Channel:", {14, 31, 70, 10}},
    ControlTemplate{5231, ControlKind::Label, "Bit7", {92, 18, 18, 9}},
    ControlTemplate{5232, ControlKind::Label, "Bit6", {113, 18, 18, 9}},
    ControlTemplate{5233, ControlKind::Label, "Bit5", {134, 18, 18, 9}},
    ControlTemplate{5234, ControlKind::Label, "Bit4", {155, 18, 18, 9}},
    ControlTemplate{5235, ControlKind::Label, "Bit3", {176, 18, 18, 9}},
    ControlTemplate{5236, ControlKind::Label, "Bit2", {197, 18, 18, 9}},
    ControlTemplate{5237, ControlKind::Label, "Bit1", {218, 18, 18, 9}},
    ControlTemplate{5238, ControlKind::Label, "Bit0", {239, 18, 18, 9}},
    ControlTemplate{1088, ControlKind::CheckBox, "", {95, 29, 12, 12}},
    ControlTemplate{1087, ControlKind::CheckBox, "", {116, 29, 12, 12}},
    ControlTemplate{1086, ControlKind::CheckBox, "", {137, 29, 12, 12}},
    ControlTemplate{1085, ControlKind::CheckBox, "", {158, 29, 12, 12}},
    ControlTemplate{1084, ControlKind::CheckBox, "", {179, 29, 12, 12}},
    ControlTemplate{1083, ControlKind::CheckBox, "", {200, 29, 12, 12}},
    ControlTemplate{1082, ControlKind::CheckBox, "", {221, 29, 12, 12}},
    ControlTemplate{1081, ControlKind::CheckBox, "", {242, 29, 12, 12}},
    ControlTemplate{5240, ControlKind::Label, "Pattern Value:", {14, 53, 70, 10}},
    ControlTemplate{5241, ControlKind::Label, "0x", {92, 53, 10, 10}},
    ControlTemplate{1097, ControlKind::Edit, "", {104, 51, 30, 13}},
    ControlTemplate{5242, ControlKind::Label, "Range:[0x00,0xFF]", {142, 53, 90, 10}},
    ControlTemplate{1183, ControlKind::GroupBox, "Port 1", {5, 82, 260, 70}},
    ControlTemplate{5250, ControlKind::Label, "Enabled Channel:", {14, 108, 70, 10}},
    ControlTemplate{5251, ControlKind::Label, "Bit7", {92, 95, 18, 9}},
    ControlTemplate{5252, ControlKind::Label, "Bit6", {113, 95, 18, 9}},
    ControlTemplate{5253, ControlKind::Label, "Bit5", {134, 95, 18, 9}},
    ControlTemplate{5254, ControlKind::Label, "Bit4", {155, 95, 18, 9}},
    ControlTemplate{5255, ControlKind::Label, "Bit3", {176, 95, 18, 9}},
    ControlTemplate{5256, ControlKind::Label, "Bit2", {197, 95, 18, 9}},
    ControlTemplate{5257, ControlKind::Label, "Bit1", {218, 95, 18, 9}},
    ControlTemplate{5258, ControlKind::Label, "Bit0", {239, 95, 18, 9}},
    ControlTemplate{1096, ControlKind::CheckBox, "", {95, 106, 12, 12}},
    ControlTemplate{1095, ControlKind::CheckBox, "", {116, 106, 12, 12}},
    ControlTemplate{1094, ControlKind::CheckBox, "", {137, 106, 12, 12}},
    ControlTemplate{1093, ControlKind::CheckBox, "", {158, 106, 12, 12}},
    ControlTemplate{1092, ControlKind::CheckBox, "", {179, 106, 12, 12}},
    ControlTemplate{1091, ControlKind::CheckBox, "", {200, 106, 12, 12}},
    ControlTemplate{1090, ControlKind::CheckBox, "", {221, 106, 12, 12}},
    ControlTemplate{1089, ControlKind::CheckBox, "", {242, 106, 12, 12}},
    ControlTemplate{5260, ControlKind::Label, "Pattern Value:", {14, 130, 70, 10}},
    ControlTemplate{5261, ControlKind::Label, "0x", {92, 130, 10, 10}},
    ControlTemplate{1098, ControlKind::Edit, "", {104, 128, 30, 13}},
    ControlTemplate{5262, ControlKind::Label, "Range:[0x00,0xFF]", {142, 130, 90, 10}},
};

}  // namespace di_pattern_match_detail

// Page 123, sized 270 by 282 like the other page templates.
inline constexpr ui::DialogTemplate kDiPatternMatchTemplate{123, "Pattern Match Interrupt Confitguration", 270, 282, di_pattern_match_detail::kControls};

// The ids of the two rows; a row is shown only when the board has it.
inline constexpr std::array<std::array<int, 22>, 2> kDiPatternMatchRows{
    std::array{1182, 5230, 5231, 5232, 5233, 5234, 5235, 5236, 5237, 5238, 1088, 1087, 1086, 1085, 1084, 1083, 1082, 1081, 5240, 5241, 1097, 5242},
    std::array{1183, 5250, 5251, 5252, 5253, 5254, 5255, 5256, 5257, 5258, 1096, 1095, 1094, 1093, 1092, 1091, 1090, 1089, 5260, 5261, 1098, 5262},
};

}  // namespace zyn::settings
