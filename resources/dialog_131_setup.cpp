// Dialog 131 "Setup": best-map check, voice interval, distance unit, track cadence and
// playback speed, the alarms and how "Gps Calibrate" takes a position; the best-map switch's
// look-ahead, margin and reason.
#include "resources/templates.h"

namespace vm {

// Supplies the layout of dialog 131 as one constant object, built on the first call and returned
// by reference on every call. The table in dialogs.cpp holds this function's address, and
// FindDialogTemplate calls it to compare the template's id with the one asked for. Only positions,
// captions and control ids are set here; the combo boxes carry no text, so their entries have to
// come from elsewhere.
const DialogTemplate& SetupDialogTemplate() {
  // Rectangles are left, top, right, bottom. Each group box starts 4 below the end of the one
  // before (86 to 90, 120 to 124), so a row added to one group moves every group under it, the two
  // buttons and the dialog height of 334. A combo box starts 2 above its label and ends level with
  // it, as 30 to 44 beside 32 to 44. Control ids need to be unique only within this dialog: 1028
  // is the voice list here and the protocol list in dialog 130.
  static const DialogTemplate t{
      DIALOG_SETUP,
      u"Setup",
      228,
      334,
      {
          {ControlKind::GroupBox, IDC_STATIC, u"Map", {4, 2, 224, 86}},
          {ControlKind::CheckBox, IDC_SETUP_BEST_MAP, u"Check for best map", {12, 14, 200, 26}},
          {ControlKind::Label, IDC_STATIC, u"Look ahead:", {12, 32, 120, 44}},
          {ControlKind::ComboBox, IDC_SETUP_LOOK_AHEAD, nullptr, {124, 30, 216, 44}},
          {ControlKind::Label, IDC_STATIC, u"Switch inside by:", {12, 50, 120, 62}},
          {ControlKind::ComboBox, IDC_SETUP_MARGIN, nullptr, {124, 48, 216, 62}},
          {ControlKind::CheckBox, IDC_SETUP_SWITCH_REASON, u"Say why the map changed", {12, 68, 216, 80}},
          {ControlKind::GroupBox, IDC_STATIC, u"Voice", {4, 90, 224, 120}},
          {ControlKind::Label, IDC_STATIC, u"Say distance every : ", {12, 104, 120, 116}},
          {ControlKind::ComboBox, IDC_SETUP_VOICE, nullptr, {124, 102, 216, 116}},
          {ControlKind::GroupBox, IDC_STATIC, u"Unit", {4, 124, 224, 154}},
          {ControlKind::Label, IDC_STATIC, u"Units:", {12, 138, 120, 150}},
          {ControlKind::ComboBox, IDC_SETUP_UNIT, nullptr, {124, 136, 216, 150}},
          {ControlKind::GroupBox, IDC_STATIC, u"Track", {4, 158, 224, 212}},
          {ControlKind::Label, IDC_STATIC, u"Write every", {12, 172, 80, 184}},
          {ControlKind::ComboBox, IDC_SETUP_WRITE_EVERY, nullptr, {84, 170, 160, 184}},
          {ControlKind::Label, IDC_STATIC, u"point", {166, 172, 216, 184}},
          {ControlKind::Label, IDC_STATIC, u"Play speed", {12, 194, 80, 206}},
          {ControlKind::ComboBox, IDC_SETUP_PLAY_SPEED, nullptr, {84, 192, 160, 206}},
          {ControlKind::Label, IDC_STATIC, u"ms", {166, 194, 216, 206}},
          {ControlKind::GroupBox, IDC_STATIC, u"Alarms", {4, 216, 224, 262}},
          {ControlKind::CheckBox, IDC_SETUP_OFF_WAY, u"Off-way alarm", {12, 228, 120, 240}},
          {ControlKind::ComboBox, IDC_SETUP_OFF_WAY_DISTANCE, nullptr, {124, 226, 216, 240}},
          {ControlKind::CheckBox, IDC_SETUP_ARRIVAL, u"Arrival alarm", {12, 246, 120, 258}},
          {ControlKind::ComboBox, IDC_SETUP_ARRIVAL_RADIUS, nullptr, {124, 244, 216, 258}},
          {ControlKind::GroupBox, IDC_STATIC, u"Calibration", {4, 266, 224, 292}},
          {ControlKind::Label, IDC_STATIC, u"Gps Calibrate:", {12, 278, 120, 290}},
          {ControlKind::ComboBox, IDC_SETUP_GPS_AVERAGE, nullptr, {124, 276, 216, 290}},
          {ControlKind::Button, IDC_SETUP_OK, u"OK", {40, 300, 100, 316}},
          {ControlKind::Button, IDC_SETUP_CLOSE, u"Close", {128, 300, 188, 316}},
      }};
  // The static object outlives the call, which lets FindDialogTemplate hand out its address.
  return t;
}

}  // namespace vm
