// Dialog 142 "About": the program icon and the version line. Its one button carries the
// cancel command, the same as the close box.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& AboutDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_ABOUT,
      u"About",
      200,
      90,
      {
          {ControlKind::Icon, IDC_ABOUT_ICON, u"103", {8, 8, 40, 40}},
          {ControlKind::Label, IDC_STATIC, u"Vellomap  ver. 1.3", {50, 18, 196, 30}},
          {ControlKind::Button, IDCANCEL, u"OK", {70, 60, 130, 76}},
      }};
  return t;
}

}  // namespace vm
