#pragma once
// The dialog templates of the settings dialog's frame: 105 for the modal and
// modeless dialog boxes, 106 for the form embedded in a host window.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

inline constexpr int kIdOk = 1;  // "OK", or "Save" in the embedded form
inline constexpr int kIdCancel = 2;
inline constexpr int kIdTree = 1043;
inline constexpr int kIdPagePlaceholder = 1060;
inline constexpr int kIdUpdateDevice = 1061;
inline constexpr int kIdUpdateSystemDatabase = 1062;
// Over the page area, shown instead of the pages when the board does not answer.
inline constexpr int kIdBoardState = 1063;

inline constexpr int kLastStandardCommand = 7;  // standard dialog commands are 1..7

namespace frame_detail {

using ui::ControlKind;
using ui::ControlTemplate;

inline constexpr std::array kDialogControls{
    ControlTemplate{kIdTree, ControlKind::TreeView, "", {7, 5, 130, 282}, ui::kStyleNone, "Settings"},
    ControlTemplate{kIdPagePlaceholder, ControlKind::Frame, "", {144, 5, 270, 282}},
    ControlTemplate{kIdBoardState, ControlKind::Label, "", {152, 14, 254, 80}},
    ControlTemplate{kIdUpdateDevice, ControlKind::CheckBox, "Update Device", {7, 298, 68, 12}},
    ControlTemplate{kIdUpdateSystemDatabase, ControlKind::CheckBox, "Update System Database", {80, 298, 110, 12}},
    ControlTemplate{kIdOk, ControlKind::DefaultButton, "OK", {300, 298, 54, 16}},
    ControlTemplate{kIdCancel, ControlKind::PushButton, "Cancel", {358, 298, 54, 16}},
};

inline constexpr std::array kEmbeddedControls{
    ControlTemplate{kIdTree, ControlKind::TreeView, "", {7, 5, 130, 282}, ui::kStyleNone, "Settings"},
    ControlTemplate{kIdPagePlaceholder, ControlKind::Frame, "", {144, 5, 270, 282}},
    ControlTemplate{kIdBoardState, ControlKind::Label, "", {152, 14, 254, 80}},
    ControlTemplate{kIdUpdateDevice, ControlKind::CheckBox, "Update Device", {7, 297, 68, 12}},
    ControlTemplate{kIdUpdateSystemDatabase, ControlKind::CheckBox, "Update System Database", {80, 297, 110, 12}},
    ControlTemplate{kIdOk, ControlKind::DefaultButton, "Save", {358, 297, 54, 16}},
};

}  // namespace frame_detail

inline constexpr ui::DialogTemplate kSettingsDialogTemplate{105, "", 418, 322, frame_detail::kDialogControls};
inline constexpr ui::DialogTemplate kEmbeddedSettingsTemplate{106, "", 418, 321, frame_detail::kEmbeddedControls};

}  // namespace zyn::settings
