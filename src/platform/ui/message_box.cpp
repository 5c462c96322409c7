#include "platform/ui/message_box.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

namespace zyn::ui {

namespace {

long style_of(MessageButtons buttons, MessageIcon icon) {
  // A question's default answer is No: Enter alone never says yes to it.
  long style = buttons == MessageButtons::YesNo ? wxYES_NO | wxNO_DEFAULT : wxOK;
  switch (icon) {
    case MessageIcon::None: return style;  // the generic box draws no icon without an icon flag
    case MessageIcon::Information: return style | wxICON_INFORMATION;
    case MessageIcon::Warning: return style | wxICON_WARNING;
    case MessageIcon::Error: return style | wxICON_ERROR;
  }
  return style;
}

}  // namespace

MessageAnswer message_box(const Window* owner, const std::string& text, const std::string& caption,
                          MessageButtons buttons, MessageIcon icon) {
  wxWindow* parent = owner == nullptr ? nullptr : owner->as_parent().window;
  // The generic box draws its icon itself; GTK 3's own message dialog shows none.
  wxGenericMessageDialog dialog(parent, wxString::FromUTF8(text.c_str()), wxString::FromUTF8(caption.c_str()),
                         style_of(buttons, icon) | wxCENTRE);
  switch (dialog.ShowModal()) {
    case wxID_YES: return MessageAnswer::Yes;
    case wxID_NO: return MessageAnswer::No;
    default: return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  }
}

}  // namespace zyn::ui
