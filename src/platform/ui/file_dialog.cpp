#include "platform/ui/file_dialog.h"

#include <wx/filedlg.h>

namespace zyn::ui {

std::optional<std::string> open_file_dialog(const Window* owner, const OpenFileRequest& request) {
  wxWindow* parent = owner == nullptr ? nullptr : owner->as_parent().window;
  const wxString extension = wxString::FromUTF8(request.default_extension.c_str());
  const wxString wildcard = extension.empty() ? wxString("All files (*)|*")
                                              : "*." + extension + " files (*." + extension + ")|*." + extension +
                                                    "|All files (*)|*";
  wxFileDialog dialog(parent, "Open", wxEmptyString, wxString::FromUTF8(request.initial_name.c_str()), wildcard,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  const wxString path = dialog.GetPath();
  if (path.empty()) return std::nullopt;
  return path.utf8_string();
}

}  // namespace zyn::ui
