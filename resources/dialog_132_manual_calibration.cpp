// Dialog 132 "Manual Calibration": the tapped picture pixel (read-only) and the longitude and
// latitude typed for it as hemisphere, degrees and minutes.
#include "resources/templates.h"

namespace vm {

// Supplies the layout for entering one reference point, built on the first call and kept for later
// ones. The pixel fields are read-only, so only the hemisphere, degrees and minutes are open to
// input.
const DialogTemplate& ManualCalibrationDialogTemplate() {
  // The coordinate ids equal those of point 1 in "Calibration": x is 1002 and longitude degrees
  // 1011 in both. Code that handles both dialogs must therefore know which one is open, since the
  // id alone doesn't tell.
  static const DialogTemplate t{
      DIALOG_MANUAL_CALIBRATION,
      u"Manual Calibration",
      228,
      104,
      {
          {ControlKind::Label, IDC_STATIC, u"x -", {6, 10, 24, 22}},
          {ControlKind::ReadOnlyEdit, IDC_MANUAL_X, u"", {26, 8, 80, 22}},
          {ControlKind::Label, IDC_STATIC, u"y -", {92, 10, 110, 22}},
          {ControlKind::ReadOnlyEdit, IDC_MANUAL_Y, u"", {112, 8, 166, 22}},
          {ControlKind::Label, IDC_STATIC, u"Lon. -", {6, 34, 40, 46}},
          {ControlKind::ComboBox, IDC_MANUAL_LON_HEMISPHERE, nullptr, {42, 32, 74, 46}},
          {ControlKind::Edit, IDC_MANUAL_LON_DEGREES, u"", {78, 32, 114, 46}},
          {ControlKind::Edit, IDC_MANUAL_LON_MINUTES, u"", {118, 32, 198, 46}},
          {ControlKind::Label, IDC_STATIC, u"Lat. -", {6, 54, 40, 66}},
          {ControlKind::ComboBox, IDC_MANUAL_LAT_HEMISPHERE, nullptr, {42, 52, 74, 66}},
          {ControlKind::Edit, IDC_MANUAL_LAT_DEGREES, u"", {78, 52, 114, 66}},
          {ControlKind::Edit, IDC_MANUAL_LAT_MINUTES, u"", {118, 52, 198, 66}},
          {ControlKind::Button, IDC_MANUAL_OK, u"&Ok", {40, 80, 100, 96}},
          {ControlKind::Button, IDC_MANUAL_CLOSE, u"&Close", {128, 80, 188, 96}},
      }};
  return t;
}

}  // namespace vm
