// Dialog 133 "Load File": a typed path, or "Browse..." for the platform's open dialog.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& LoadFileDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_LOAD_FILE,
      u"Load File",
      228,
      76,
      {
          {ControlKind::Label, IDC_STATIC, u"File :", {6, 10, 36, 22}},
          {ControlKind::Edit, IDC_LOAD_PATH, u"", {38, 8, 222, 22}},
          {ControlKind::Button, IDC_LOAD_OK, u"&Ok", {6, 40, 70, 56}},
          {ControlKind::Button, IDC_LOAD_CLOSE, u"&Close", {82, 40, 146, 56}},
          {ControlKind::Button, IDC_LOAD_BROWSE, u"Browse...", {158, 40, 222, 56}},
      }};
  return t;
}

}  // namespace vm
