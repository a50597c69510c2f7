// Dialog 129 "Calibration": the three reference points of the current map (picture x and y,
// longitude and latitude as hemisphere, degrees and minutes), the definition file's path and
// the picture's path.
#include "resources/templates.h"

namespace vm {

// Builds the form's layout on the first call and hands out a reference to that one object from
// then on. FindDialogTemplate reaches it through the table in dialogs.cpp; the table starts with
// this entry, so a lookup for any id builds this template first. The rows carry positions, ids and
// fixed texts: no coordinate values are kept here, and the hemisphere combo boxes get no entries
// from the template. Labels and group boxes share IDC_STATIC, so code that looks for a control by
// id can't tell them apart.
const DialogTemplate& CalibrationDialogTemplate() {
  // Each rectangle is left, top, right and bottom, not a width and height: the first x field {26,
  // 14, 80, 28} is 54 wide and 14 high. The three point blocks are one layout moved down by 64, so
  // the x field's top goes 14, 78, 142, and a change to one block has to be made in the other two.
  // The ids follow no such step: x is 1002, 1004 and 1007, because 1006 is the map path, so a
  // field must be named by its constant and not computed from point 1.
  static const DialogTemplate t{
      DIALOG_CALIBRATION,
      u"Calibration",
      236,
      270,
      {
          {ControlKind::GroupBox, IDC_STATIC, u"Point 1.", {2, 2, 234, 64}},
          {ControlKind::Label, IDC_STATIC, u"x -", {8, 16, 24, 28}},
          {ControlKind::Edit, IDC_CALIBRATION_X1, u"", {26, 14, 80, 28}},
          {ControlKind::Label, IDC_STATIC, u"y -", {92, 16, 108, 28}},
          {ControlKind::Edit, IDC_CALIBRATION_Y1, u"", {110, 14, 164, 28}},
          {ControlKind::Label, IDC_STATIC, u"Lon.", {8, 34, 32, 46}},
          {ControlKind::ComboBox, IDC_CALIBRATION_LON_HEMISPHERE1, nullptr, {34, 32, 66, 46}},
          {ControlKind::Edit, IDC_CALIBRATION_LON_DEGREES1, u"", {70, 32, 106, 46}},
          {ControlKind::Edit, IDC_CALIBRATION_LON_MINUTES1, u"", {110, 32, 190, 46}},
          {ControlKind::Label, IDC_STATIC, u"Lat.", {8, 50, 32, 62}},
          {ControlKind::ComboBox, IDC_CALIBRATION_LAT_HEMISPHERE1, nullptr, {34, 48, 66, 62}},
          {ControlKind::Edit, IDC_CALIBRATION_LAT_DEGREES1, u"", {70, 48, 106, 62}},
          {ControlKind::Edit, IDC_CALIBRATION_LAT_MINUTES1, u"", {110, 48, 190, 62}},
          {ControlKind::GroupBox, IDC_STATIC, u"Point 2.", {2, 66, 234, 128}},
          {ControlKind::Label, IDC_STATIC, u"x -", {8, 80, 24, 92}},
          {ControlKind::Edit, IDC_CALIBRATION_X2, u"", {26, 78, 80, 92}},
          {ControlKind::Label, IDC_STATIC, u"y -", {92, 80, 108, 92}},
          {ControlKind::Edit, IDC_CALIBRATION_Y2, u"", {110, 78, 164, 92}},
          {ControlKind::Label, IDC_STATIC, u"Lon.", {8, 98, 32, 110}},
          {ControlKind::ComboBox, IDC_CALIBRATION_LON_HEMISPHERE2, nullptr, {34, 96, 66, 110}},
          {ControlKind::Edit, IDC_CALIBRATION_LON_DEGREES2, u"", {70, 96, 106, 110}},
          {ControlKind::Edit, IDC_CALIBRATION_LON_MINUTES2, u"", {110, 96, 190, 110}},
          {ControlKind::Label, IDC_STATIC, u"Lat.", {8, 114, 32, 126}},
          {ControlKind::ComboBox, IDC_CALIBRATION_LAT_HEMISPHERE2, nullptr, {34, 112, 66, 126}},
          {ControlKind::Edit, IDC_CALIBRATION_LAT_DEGREES2, u"", {70, 112, 106, 126}},
          {ControlKind::Edit, IDC_CALIBRATION_LAT_MINUTES2, u"", {110, 112, 190, 126}},
          {ControlKind::GroupBox, IDC_STATIC, u"Point 3.", {2, 130, 234, 192}},
          {ControlKind::Label, IDC_STATIC, u"x -", {8, 144, 24, 156}},
          {ControlKind::Edit, IDC_CALIBRATION_X3, u"", {26, 142, 80, 156}},
          {ControlKind::Label, IDC_STATIC, u"y -", {92, 144, 108, 156}},
          {ControlKind::Edit, IDC_CALIBRATION_Y3, u"", {110, 142, 164, 156}},
          {ControlKind::Label, IDC_STATIC, u"Lon.", {8, 162, 32, 174}},
          {ControlKind::ComboBox, IDC_CALIBRATION_LON_HEMISPHERE3, nullptr, {34, 160, 66, 174}},
          {ControlKind::Edit, IDC_CALIBRATION_LON_DEGREES3, u"", {70, 160, 106, 174}},
          {ControlKind::Edit, IDC_CALIBRATION_LON_MINUTES3, u"", {110, 160, 190, 174}},
          {ControlKind::Label, IDC_STATIC, u"Lat.", {8, 178, 32, 190}},
          {ControlKind::ComboBox, IDC_CALIBRATION_LAT_HEMISPHERE3, nullptr, {34, 176, 66, 190}},
          {ControlKind::Edit, IDC_CALIBRATION_LAT_DEGREES3, u"", {70, 176, 106, 190}},
          {ControlKind::Edit, IDC_CALIBRATION_LAT_MINUTES3, u"", {110, 176, 190, 190}},
          {ControlKind::Label, IDC_STATIC, u"Map :", {6, 198, 40, 210}},
          {ControlKind::Edit, IDC_CALIBRATION_MAP_PATH, u"", {42, 196, 234, 210}},
          {ControlKind::Label, IDC_STATIC, u"Path for Bitmap picture:", {6, 214, 160, 226}},
          {ControlKind::Edit, IDC_CALIBRATION_BITMAP_PATH, u"", {6, 228, 234, 242}},
          {ControlKind::Button, IDC_CALIBRATION_OK, u"&Ok", {40, 250, 100, 266}},
          {ControlKind::Button, IDC_CALIBRATION_CLOSE, u"&Close", {136, 250, 196, 266}},
      }};
  // The static object lives until the program ends, which FindDialogTemplate relies on when it
  // returns its address; a plain local would leave that pointer dangling.
  return t;
}

}  // namespace vm
