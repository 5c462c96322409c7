/*
 * Lays out two DO port rows exactly like the status-change page (same coordinates, 42-tall group
 * boxes 47 units apart). Below them, a "DI Inverse Ports" group holds one edit per DI port,
 * labelled HEX. kDoInitialStateRows covers only the two port rows; the inverse group's controls
 * belong to neither row. The settings tree opens this one page for both its "DO Port Initial
 * Status" and "DI Inverse Ports" items.
 */
#pragma once
// Dialog template 104: the initial state of the DO ports and the inversion of the DI ports.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

namespace do_initial_state_detail {

using ui::ControlKind;
using ui::ControlTemplate;

// Checkbox ids fall from left to right: bit n is 1099 + n on Port 0 and 1107 + n on Port 1, so
// Bit7 of Port 0 is 1106. The inverse group starts at y 102, below Port 1's box, which ends at 52
// + 42 = 94. Only the group's two edits have ids.
inline constexpr std::array kControls{
    ControlTemplate{1228, ControlKind::GroupBox, "Port 0", {5, 5, 260, 42}},
    ControlTemplate{5400, ControlKind::Label, "Channel State:", {14, 31, 70, 10}},
    ControlTemplate{5401, ControlKind::Label, "Bit7", {92, 18, 18, 9}},
    ControlTemplate{5402, ControlKind::Label, "Bit6", {113, 18, 18, 9}},
    ControlTemplate{5403, ControlKind::Label, "Bit5", {134, 18, 18, 9}},
    ControlTemplate{5404, ControlKind::Label, "Bit4", {155, 18, 18, 9}},
    ControlTemplate{5405, ControlKind::Label, "Bit3", {176, 18, 18, 9}},
    ControlTemplate{5406, ControlKind::Label, "Bit2", {197, 18, 18, 9}},
    ControlTemplate{5407, ControlKind::Label, "Bit1", {218, 18, 18, 9}},
    ControlTemplate{5408, ControlKind::Label, "Bit0", {239, 18, 18, 9}},
    ControlTemplate{1106, ControlKind::CheckBox, "", {95, 29, 12, 12}},
    ControlTemplate{1105, ControlKind::CheckBox, "", {116, 29, 12, 12}},
    ControlTemplate{1104, ControlKind::CheckBox, "", {137, 29, 12, 12}},
    ControlTemplate{1103, ControlKind::CheckBox, "", {158, 29, 12, 12}},
    ControlTemplate{1102, ControlKind::CheckBox, "", {179, 29, 12, 12}},
    ControlTemplate{1101, ControlKind::CheckBox, "", {200, 29, 12, 12}},
    ControlTemplate{1100, ControlKind::CheckBox, "", {221, 29, 12, 12}},
    ControlTemplate{1099, ControlKind::CheckBox, "", {242, 29, 12, 12}},
    ControlTemplate{1229, ControlKind::GroupBox, "Port 1", {5, 52, 260, 42}},
    ControlTemplate{5420, ControlKind::Label, "Channel State:", {14, 78, 70, 10}},
    ControlTemplate{5421, ControlKind::Label, "Bit7", {92, 65, 18, 9}},
    ControlTemplate{5422, ControlKind::Label, "Bit6", {113, 65, 18, 9}},
    ControlTemplate{5423, ControlKind::Label, "Bit5", {134, 65, 18, 9}},
    ControlTemplate{5424, ControlKind::Label, "Bit4", {155, 65, 18, 9}},
    ControlTemplate{5425, ControlKind::Label, "Bit3", {176, 65, 18, 9}},
    ControlTemplate{5426, ControlKind::Label, "Bit2", {197, 65, 18, 9}},
    ControlTemplate{5427, ControlKind::Label, "Bit1", {218, 65, 18, 9}},
    ControlTemplate{5428, ControlKind::Label, "Bit0", {239, 65, 18, 9}},
    ControlTemplate{1114, ControlKind::CheckBox, "", {95, 76, 12, 12}},
    ControlTemplate{1113, ControlKind::CheckBox, "", {116, 76, 12, 12}},
    ControlTemplate{1112, ControlKind::CheckBox, "", {137, 76, 12, 12}},
    ControlTemplate{1111, ControlKind::CheckBox, "", {158, 76, 12, 12}},
    ControlTemplate{1110, ControlKind::CheckBox, "", {179, 76, 12, 12}},
    ControlTemplate{1109, ControlKind::CheckBox, "", {200, 76, 12, 12}},
    ControlTemplate{1108, ControlKind::CheckBox, "", {221, 76, 12, 12}},
    ControlTemplate{1107, ControlKind::CheckBox, "", {242, 76, 12, 12}},
    ControlTemplate{ui::kNoId, ControlKind::GroupBox, "DI Inverse Ports", {5, 102, 260, 36}},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Port#0", {14, 119, 28, 10}},
    ControlTemplate{1206, ControlKind::Edit, "", {44, 117, 30, 13}},
    ControlTemplate{ui::kNoId, ControlKind::Label, "HEX", {78, 119, 20, 10}},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Port#1", {120, 119, 28, 10}},
    ControlTemplate{1207, ControlKind::Edit, "", {150, 117, 30, 13}},
    ControlTemplate{ui::kNoId, ControlKind::Label, "HEX", {184, 119, 20, 10}},
};

}  // namespace do_initial_state_detail

// Page 104, sized 270 by 282 like the other page templates.
inline constexpr ui::DialogTemplate kDoInitialStateTemplate{104, "DO Port Initial State Configuration", 270, 282, do_initial_state_detail::kControls};

// The ids of the two rows; a row is shown only when the board has it.
inline constexpr std::array<std::array<int, 18>, 2> kDoInitialStateRows{
    std::array{1228, 5400, 5401, 5402, 5403, 5404, 5405, 5406, 5407, 5408, 1106, 1105, 1104, 1103, 1102, 1101, 1100, 1099},
    std::array{1229, 5420, 5421, 5422, 5423, 5424, 5425, 5426, 5427, 5428, 1114, 1113, 1112, 1111, 1110, 1109, 1108, 1107},
};

// The edit after the Port#0 label; the HEX label after it marks the value as hexadecimal.
inline constexpr int kIdInversePort0 = 1206;
// The edit after the Port#1 label, with the same HEX label after it.
inline constexpr int kIdInversePort1 = 1207;

}  // namespace zyn::settings
