// Dialog 138 "Track": every track point as date, time, speed and distance from the start;
// "&Show" moves the map to the chosen point, first switching to the best map when the check
// box is ticked. The close box leaves without a change.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& TrackDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_TRACK,
      u"Track",
      228,
      200,
      {
          {ControlKind::ListBox, IDC_TRACK_LIST, nullptr, {4, 4, 224, 170}},
          {ControlKind::CheckBox, IDC_TRACK_BEST_MAP, u"Check for best map", {6, 178, 140, 190}},
          {ControlKind::Button, IDC_TRACK_SHOW, u"&Show", {158, 176, 222, 192}},
      }};
  return t;
}

}  // namespace vm
