/*
 * Shows the toolkit's open-file picker for a request. It builds the picker's filter string from
 * the request's extensions, parents the picker to the owner's wx window when there is one, and
 * returns the chosen path as UTF-8.
 */
#include "platform/ui/file_dialog.h"

#include <wx/filedlg.h>

namespace zyn::ui {

namespace {

// Each filter ends in a bar so that pieces join directly; the closing All files entry carries
// none.
wxString filter(const wxString& title, const wxString& patterns) { return title + "|" + patterns + "|"; }

// The picker's filters: with several extensions, first all of them together
// (what it lists at first), then one filter per extension; "All files" last.
wxString wildcard_of(const OpenFileRequest& request) {
  std::vector<wxString> extensions;
  if (!request.default_extension.empty()) extensions.push_back(wxString::FromUTF8(request.default_extension.c_str()));
  for (const std::string& other : request.other_extensions) extensions.push_back(wxString::FromUTF8(other.c_str()));
  wxString wildcard;
  // For example, bin and zfw with kind Firmware files give Firmware files (*.bin,
  // *.zfw)|*.bin;*.zfw| and then one filter each for bin and zfw. With a single extension the
  // combined filter is skipped, and with none only All files is left.
  if (extensions.size() > 1) {
    wxString titles;
    wxString patterns;
    for (const wxString& extension : extensions) {
      titles += (titles.empty() ? "*." : ", *.") + extension;
      patterns += (patterns.empty() ? "*." : ";*.") + extension;
    }
    wildcard += filter(wxString::FromUTF8(request.kind.c_str()) + " (" + titles + ")", patterns);
  }
  for (const wxString& extension : extensions)
    wildcard += filter("*." + extension + " files (*." + extension + ")", "*." + extension);
  return wildcard + "All files (*)|*";
}

}  // namespace

std::optional<std::string> open_file_dialog(const Window* owner, const OpenFileRequest& request) {
  wxWindow* parent = owner == nullptr ? nullptr : owner->as_parent().window;
  const wxString wildcard = wildcard_of(request);
  wxFileDialog dialog(parent, "Open", wxEmptyString, wxString::FromUTF8(request.initial_name.c_str()), wildcard,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  // Cancelling or closing the dialog gives no path, and so does an empty path.
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  const wxString path = dialog.GetPath();
  if (path.empty()) return std::nullopt;
  return path.utf8_string();
}

}  // namespace zyn::ui
