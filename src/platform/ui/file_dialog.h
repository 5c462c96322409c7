#pragma once
// The open-file dialog, owned by a window built from a template (or by none).
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace zyn::ui {

struct OpenFileRequest {
  std::string initial_name;       // shown in the name box, e.g. "*.bin"
  std::string default_extension;  // without the dot, e.g. "bin"
  // More extensions the files of this kind come with (without the dot), e.g. "zfw".
  std::vector<std::string> other_extensions = {};
  std::string kind = "Files";  // titles the filter of all the extensions together, e.g. "Firmware files"
};

// Shows a modal open-file dialog; the full path of an existing file the user
// picked (UTF-8), none when the user cancelled. UI thread only.
std::optional<std::string> open_file_dialog(const Window* owner, const OpenFileRequest& request);

}  // namespace zyn::ui
