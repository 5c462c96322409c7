/*
 * Lays out a tree of counters down the left side and, beside it, three combo boxes under clock and
 * gate headings. Only the tree and the combo boxes have ids.
 */
#pragma once
// Dialog template 203: the event counter settings of each counter.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

inline constexpr int kIdEventCounterTree = 1004;
inline constexpr int kIdClockPolarity = 1250;
inline constexpr int kIdGatePolarity = 1251;
inline constexpr int kIdGateEnabled = 1252;

namespace event_counter_detail {

using ui::ControlKind;
using ui::ControlTemplate;

// The tree spans y 5 to 277 of the 282-high page. The tree and each combo box carry an extra
// trailing string that the other controls leave out.
inline constexpr std::array kControls{
    ControlTemplate{kIdEventCounterTree, ControlKind::TreeView, "", {5, 5, 70, 272}, ui::kStyleNone, "Counters"},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Clock Configuration", {85, 8, 175, 10}},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Polarity:", {95, 24, 45, 10}},
    ControlTemplate{kIdClockPolarity, ControlKind::ComboBox, "", {145, 22, 80, 60}, ui::kStyleNone, "Clock Polarity"},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Gate Configuration", {85, 48, 175, 10}},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Polarity:", {95, 64, 45, 10}},
    ControlTemplate{kIdGatePolarity, ControlKind::ComboBox, "", {145, 62, 80, 60}, ui::kStyleNone, "Gate Polarity"},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Enabled:", {95, 84, 45, 10}},
    ControlTemplate{kIdGateEnabled, ControlKind::ComboBox, "", {145, 82, 80, 60}, ui::kStyleNone, "Gate Enabled"},
};

}  // namespace event_counter_detail

// Page 203, sized 270 by 282 like the other page templates.
inline constexpr ui::DialogTemplate kEventCounterTemplate{203, "", 270, 282, event_counter_detail::kControls};

}  // namespace zyn::settings
