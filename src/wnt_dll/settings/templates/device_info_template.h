#pragma once
// Dialog template 108: the device information page.
#include <span>

#include "platform/ui/dialog_template.h"

namespace zyn::settings {

inline constexpr ui::DialogTemplate kDeviceInfoTemplate{108, "", 270, 282, {}};

}  // namespace zyn::settings
