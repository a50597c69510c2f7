// Dialog 141 "Waypoints list": the waypoints' names in creation order, from which "&Select"
// picks one for the "Delete", "Set as Target" and "Locate" commands; "&Cancel" and the close
// box pick none.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& WaypointsListDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_WAYPOINTS_LIST,
      u"Waypoints list",
      228,
      196,
      {
          {ControlKind::ListBox, IDC_WAYPOINTS_LIST, nullptr, {4, 4, 224, 160}},
          {ControlKind::Button, IDC_WAYPOINTS_SELECT, u"&Select", {40, 170, 100, 186}},
          {ControlKind::Button, IDC_WAYPOINTS_CANCEL, u"&Cancel", {128, 170, 188, 186}},
      }};
  return t;
}

}  // namespace vm
