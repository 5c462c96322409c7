#pragma once
// Whether the board behind an open device still answers. A board that was
// stopped or removed, or whose kernel host ended, answers no request: a dialog
// opened on it has no values to show and none it could write.
#include <string>

#include "wnt_dll/settings/settings_bridge.h"

namespace zyn::settings {

bool board_answers(const SettingsDevice& device);

// What a dialog on a board that does not answer tells the user: why, and how to
// bring the board back.
std::string board_silent_text(const SettingsDevice& device);

}  // namespace zyn::settings
