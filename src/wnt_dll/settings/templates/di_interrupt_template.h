#pragma once
// Dialog template 122: the trigger edges of the DI interrupt channels.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

namespace di_interrupt_detail {

using ui::ControlKind;
using ui::ControlTemplate;

inline constexpr std::array kControls{
    ControlTemplate{1176, ControlKind::GroupBox, "Channel 0", {5, 5, 260, 38}},
    ControlTemplate{5220, ControlKind::Label, "Trigger Edge:", {14, 23, 60, 10}},
    ControlTemplate{1055, ControlKind::RadioButton, "Rising Edge", {80, 21, 70, 12}, ui::kStyleGroup},
    ControlTemplate{1056, ControlKind::RadioButton, "Falling Edge", {160, 21, 70, 12}},
    ControlTemplate{1177, ControlKind::GroupBox, "Channel 8", {5, 50, 260, 38}},
    ControlTemplate{5221, ControlKind::Label, "Trigger Edge:", {14, 68, 60, 10}},
    ControlTemplate{1058, ControlKind::RadioButton, "Rising Edge", {80, 66, 70, 12}, ui::kStyleGroup},
    ControlTemplate{1059, ControlKind::RadioButton, "Falling Edge", {160, 66, 70, 12}},
};

}  // namespace di_interrupt_detail

inline constexpr ui::DialogTemplate kDiInterruptTemplate{122, "DI Interrupt Configuration", 270, 282, di_interrupt_detail::kControls};

// The ids of the two rows; a row is shown only when the board has it.
inline constexpr std::array<std::array<int, 4>, 2> kDiInterruptRows{
    std::array{1176, 5220, 1055, 1056},
    std::array{1177, 5221, 1058, 1059},
};

}  // namespace zyn::settings
