/*
 * The page is pure constexpr data: named ids for each control that shows or takes a value, a row
 * grid, and the control list bound into kDeviceInfoTemplate. Captions, fixed labels and both group
 * boxes use kNoId. Value labels start empty or with placeholder text such as "Unknown".
 */
#pragma once
// Dialog template 108: the device information page. Who the board is, its
// description (the one editable field) and whether the driver sets the board
// up when it loads.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

inline constexpr int kIdDeviceNumber = 1046;
inline constexpr int kIdModelName = 1047;
inline constexpr int kIdProductId = 1049;
inline constexpr int kIdBoardId = 1050;
inline constexpr int kIdDriverVersion = 1051;
inline constexpr int kIdDllVersion = 1052;
inline constexpr int kIdLocation = 1053;
inline constexpr int kIdBaseAddress = 1054;
inline constexpr int kIdInterrupt = 1055;
inline constexpr int kIdDescription = 1056;
// Yes carries kStyleGroup and No follows it, so the two radio buttons form one group.
inline constexpr int kIdInitOnLoadYes = 1087;
inline constexpr int kIdInitOnLoadNo = 1088;

namespace device_info_detail {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::kNoId;

constexpr int kLabelX = 10;
constexpr int kLabelWidth = 64;
// Labels end at 10 + 64 = 74, two units before the value column. Values end at 76 + 186 = 262,
// inside the group box's right edge at 4 + 262 = 266.
constexpr int kValueX = 76;
constexpr int kValueWidth = 186;
// Rows are kRow apart starting at kTop, so row_y(3) = 20 + 3 × 17 = 71.
constexpr int kRow = 17;
constexpr int kTop = 20;

constexpr int row_y(int row) { return kTop + row * kRow; }

// Location and Base Address values are 20 tall, so the rows after them are pushed down. Location
// at row_y(7) = 139 ends at 159, so Base Address moves 4 to 160. Base Address ends at 180, so
// Interrupt moves 8 to 181 and ends inside the group box. The Description edit starts 2 higher, at
// 52, and is 13 tall to frame its label line at 54.
inline constexpr std::array kControls{
    ControlTemplate{kNoId, ControlKind::GroupBox, "Device", {4, 4, 262, 210}},
    ControlTemplate{kNoId, ControlKind::Label, "Device Number:", {kLabelX, row_y(0), kLabelWidth, 10}},
    ControlTemplate{kIdDeviceNumber, ControlKind::Label, "", {kValueX, row_y(0), kValueWidth, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Name:", {kLabelX, row_y(1), kLabelWidth, 10}},
    ControlTemplate{kIdModelName, ControlKind::Label, "", {kValueX, row_y(1), kValueWidth, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Description:", {kLabelX, row_y(2), kLabelWidth, 10}},
    ControlTemplate{kIdDescription, ControlKind::Edit, "", {kValueX, row_y(2) - 2, kValueWidth, 13}},
    ControlTemplate{kNoId, ControlKind::Label, "Product Id:", {kLabelX, row_y(3), kLabelWidth, 10}},
    ControlTemplate{kIdProductId, ControlKind::Label, "", {kValueX, row_y(3), kValueWidth, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Board Id:", {kLabelX, row_y(4), kLabelWidth, 10}},
    ControlTemplate{kIdBoardId, ControlKind::Label, "", {kValueX, row_y(4), kValueWidth, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Driver Version:", {kLabelX, row_y(5), kLabelWidth, 10}},
    ControlTemplate{kIdDriverVersion, ControlKind::Label, "1.0.0.1", {kValueX, row_y(5), kValueWidth, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Dll Version:", {kLabelX, row_y(6), kLabelWidth, 10}},
    ControlTemplate{kIdDllVersion, ControlKind::Label, "1.0.0.1", {kValueX, row_y(6), kValueWidth, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Location:", {kLabelX, row_y(7), kLabelWidth, 10}},
    ControlTemplate{kIdLocation, ControlKind::Label, "Unknown", {kValueX, row_y(7), kValueWidth, 20}},
    ControlTemplate{kNoId, ControlKind::Label, "Base Address:", {kLabelX, row_y(8) + 4, kLabelWidth, 10}},
    ControlTemplate{kIdBaseAddress, ControlKind::Label, "", {kValueX, row_y(8) + 4, kValueWidth, 20}},
    ControlTemplate{kNoId, ControlKind::Label, "Interrupt:", {kLabelX, row_y(9) + 8, kLabelWidth, 10}},
    ControlTemplate{kIdInterrupt, ControlKind::Label, "", {kValueX, row_y(9) + 8, kValueWidth, 10}},
    ControlTemplate{kNoId, ControlKind::GroupBox, "Initialize device at driver loading:", {4, 222, 262, 32}},
    ControlTemplate{kIdInitOnLoadYes, ControlKind::RadioButton, "Yes", {20, 236, 50, 12}, ui::kStyleGroup},
    ControlTemplate{kIdInitOnLoadNo, ControlKind::RadioButton, "No", {94, 236, 50, 12}},
};

}  // namespace device_info_detail

// Uses the same 270 by 282 size as the page placeholder frame in the settings dialog templates;
// the title is empty.
inline constexpr ui::DialogTemplate kDeviceInfoTemplate{108, "", 270, 282, device_info_detail::kControls};

}  // namespace zyn::settings
