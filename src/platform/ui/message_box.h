#pragma once
// Message boxes owned by a window built from a template (or by none).
#include <string>

#include "platform/ui/window.h"

namespace zyn::ui {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Warning, Error };
enum class MessageAnswer { Ok, Yes, No };

// Shows a modal message box and returns the button the user pressed. UI thread only.
MessageAnswer message_box(const Window* owner, const std::string& text, const std::string& caption,
                          MessageButtons buttons, MessageIcon icon = MessageIcon::None);

}  // namespace zyn::ui
