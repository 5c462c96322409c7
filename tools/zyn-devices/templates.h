/*
 * Describes three dialog layouts as constexpr tables. Each ControlTemplate gives an id, a control
 * kind, a caption and a rectangle, and a few also give a style and a name. Each DialogTemplate
 * ties a template number, a title and a size to one table. Controls that are read or changed carry
 * ids of their own. Captions and group boxes that never change share kNoId.
 */
#pragma once
// The device manager's windows as dialog templates: the manager with its tree
// of device classes and boards, a board's properties with one tab per page,
// and the properties' own "General" page.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::devices {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::kNoId;

// These two ids are used in more than one dialog: kIdClose is the manager's Close button, and
// kIdOk is the properties window's button, although that button is captioned "Close".
inline constexpr int kIdOk = 1;
inline constexpr int kIdClose = 2;

// The device manager.
inline constexpr int kIdDeviceTree = 1001;
inline constexpr int kIdListMessage = 1002;
inline constexpr int kIdProperties = 1003;
inline constexpr int kIdRefresh = 1004;
inline constexpr int kIdTestPanels = 1005;

// The four buttons are laid right to left with 5-unit gaps and end at x 273, the tree's right
// edge: 48 + 60 + 5 = 113, 113 + 50 + 5 = 168, and 168 + 50 + 5 = 223.
inline constexpr std::array kManagerControls{
    ControlTemplate{kIdDeviceTree, ControlKind::TreeView, "", {7, 7, 266, 170}, ui::kStyleNone, "Devices"},
    ControlTemplate{kIdListMessage, ControlKind::Label, "", {7, 181, 266, 26}},
    ControlTemplate{kIdTestPanels, ControlKind::PushButton, "Test Panels...", {48, 211, 60, 14}},
    ControlTemplate{kIdProperties, ControlKind::DefaultButton, "Properties", {113, 211, 50, 14}},
    ControlTemplate{kIdRefresh, ControlKind::PushButton, "Refresh", {168, 211, 50, 14}},
    ControlTemplate{kIdClose, ControlKind::PushButton, "Close", {223, 211, 50, 14}},
};
// Template numbers 200, 201 and 202 tell the three dialogs apart.
inline constexpr ui::DialogTemplate kManagerTemplate{200, "Device Manager", 280, 232, kManagerControls};

// A board's properties: the pages in tabs.
inline constexpr int kIdPageTabs = 1101;

// The tabs span x 5 to 301 in a 306-wide window, leaving a 5-unit margin on each side, and the
// button's right edge, 251 + 50, lines up with them.
inline constexpr std::array kPropertiesControls{
    ControlTemplate{kIdPageTabs, ControlKind::Tabs, "", {5, 5, 296, 330}, ui::kStyleNone, "Property pages"},
    ControlTemplate{kIdOk, ControlKind::DefaultButton, "Close", {251, 340, 50, 14}},
};
inline constexpr ui::DialogTemplate kPropertiesTemplate{201, "Properties", 306, 360, kPropertiesControls};

// The "General" page.
inline constexpr int kIdGeneralName = 1201;
inline constexpr int kIdGeneralClass = 1202;
inline constexpr int kIdGeneralInstance = 1203;
inline constexpr int kIdGeneralLocation = 1204;
inline constexpr int kIdGeneralDeviceNumber = 1205;
inline constexpr int kIdGeneralDriver = 1206;
inline constexpr int kIdGeneralPages = 1207;
inline constexpr int kIdGeneralState = 1208;

// Captions sit at x 14 and are 70 wide; values start at 88 and are 182 wide, so they end at 270,
// inside the group box that spans 7 to 277. Rows are 16 apart, starting at 36. The property-pages
// value is 16 high, and the group box ends at 22 + 112 = 134, just below it.
inline constexpr std::array kGeneralControls{
    ControlTemplate{kIdGeneralName, ControlKind::Label, "", {7, 7, 270, 10}},
    ControlTemplate{kNoId, ControlKind::GroupBox, "Device", {7, 22, 270, 112}},
    ControlTemplate{kNoId, ControlKind::Label, "Device class:", {14, 36, 70, 10}},
    ControlTemplate{kIdGeneralClass, ControlKind::Label, "", {88, 36, 182, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Instance Id:", {14, 52, 70, 10}},
    ControlTemplate{kIdGeneralInstance, ControlKind::Label, "", {88, 52, 182, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Location:", {14, 68, 70, 10}},
    ControlTemplate{kIdGeneralLocation, ControlKind::Label, "", {88, 68, 182, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Device number:", {14, 84, 70, 10}},
    ControlTemplate{kIdGeneralDeviceNumber, ControlKind::Label, "", {88, 84, 182, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Driver:", {14, 100, 70, 10}},
    ControlTemplate{kIdGeneralDriver, ControlKind::Label, "", {88, 100, 182, 10}},
    ControlTemplate{kNoId, ControlKind::Label, "Property pages:", {14, 116, 70, 10}},
    ControlTemplate{kIdGeneralPages, ControlKind::Label, "", {88, 116, 182, 16}},
    ControlTemplate{kNoId, ControlKind::GroupBox, "Device status", {7, 142, 270, 50}},
    ControlTemplate{kIdGeneralState, ControlKind::Label, "", {14, 156, 256, 30}},
};
// The page is 284 wide and 304 high.
inline constexpr ui::DialogTemplate kGeneralTemplate{202, "General", 284, 304, kGeneralControls};

}  // namespace zyn::devices
