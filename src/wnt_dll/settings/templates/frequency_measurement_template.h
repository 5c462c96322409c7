/*
 * Describes dialog 204 as a constant template: a counter tree down the left side and, to its
 * right, a method combo box and a collection-period edit field, each with its text label. Only the
 * tree, the combo box and the edit field have identifiers, so only they can be looked up by the
 * page's code. The period field starts disabled, and the template's size is 270 by 282.
 */
#pragma once
// Dialog template 204: the frequency measurement method of each counter.
#include <array>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

inline constexpr int kIdFrequencyTree = 1006;
inline constexpr int kIdMethod = 1139;
inline constexpr int kIdPeriod = 1012;

namespace frequency_measurement_detail {

using ui::ControlKind;
using ui::ControlTemplate;

// Rectangles read {x, y, width, height}: the "ms" label starts at 199, just right of the period
// field, which ends at 145 + 50 = 195.
inline constexpr std::array kControls{
    ControlTemplate{kIdFrequencyTree, ControlKind::TreeView, "", {5, 5, 70, 272}, ui::kStyleNone, "Counters"},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Method Configuration", {85, 8, 175, 10}},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Method:", {95, 24, 45, 10}},
    ControlTemplate{kIdMethod, ControlKind::ComboBox, "", {145, 22, 80, 60}, ui::kStyleNone, "Method"},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Collection Period Configuration:", {85, 48, 175, 10}},
    ControlTemplate{ui::kNoId, ControlKind::Label, "Period:", {95, 64, 45, 10}},
    ControlTemplate{kIdPeriod, ControlKind::Edit, "", {145, 62, 50, 13}, ui::kStyleDisabled, "Collection Period"},
    ControlTemplate{ui::kNoId, ControlKind::Label, "ms", {199, 64, 20, 10}},
};

}  // namespace frequency_measurement_detail

inline constexpr ui::DialogTemplate kFrequencyMeasurementTemplate{204, "", 270, 282,
                                                                  frequency_measurement_detail::kControls};

}  // namespace zyn::settings
