// Dialog 140 "Waypoint name": the name of the waypoint being created, typed into its one
// field; "&Cancel" and the close box give up the creation.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& WaypointNameDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_WAYPOINT_NAME,
      u"Waypoint name",
      228,
      60,
      {
          {ControlKind::Edit, IDC_WAYPOINT_NAME, u"", {6, 8, 222, 22}},
          {ControlKind::Button, IDC_WAYPOINT_NAME_OK, u"&Ok", {40, 36, 100, 52}},
          {ControlKind::Button, IDC_WAYPOINT_NAME_CANCEL, u"&Cancel", {128, 36, 188, 52}},
      }};
  return t;
}

}  // namespace vm
