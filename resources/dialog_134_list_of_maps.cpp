// Dialog 134 "List  of Maps": the map catalogue, one definition file's path a line, with
// "&Select" to open the chosen map, "&Add" to list another definition file and "&Delete" to
// drop the chosen line. The close box is its cancel.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& ListOfMapsDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_LIST_OF_MAPS,
      u"List  of Maps",
      228,
      196,
      {
          {ControlKind::ListBox, IDC_MAPS_LIST, nullptr, {4, 4, 224, 160}},
          {ControlKind::Button, IDC_MAPS_SELECT, u"&Select", {6, 170, 70, 186}},
          {ControlKind::Button, IDC_MAPS_ADD, u"&Add", {82, 170, 146, 186}},
          {ControlKind::Button, IDC_MAPS_DELETE, u"&Delete", {158, 170, 222, 186}},
      }};
  return t;
}

}  // namespace vm
