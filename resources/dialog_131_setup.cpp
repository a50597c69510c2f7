// Dialog 131 "Setup": best-map check, voice interval, distance unit, track cadence and
// playback speed, the alarms and how "Gps Calibrate" takes a position.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& SetupDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_SETUP,
      u"Setup",
      228,
      280,
      {
          {ControlKind::GroupBox, IDC_STATIC, u"Map", {4, 2, 224, 32}},
          {ControlKind::CheckBox, IDC_SETUP_BEST_MAP, u"Check for best map", {12, 14, 200, 26}},
          {ControlKind::GroupBox, IDC_STATIC, u"Voice", {4, 36, 224, 66}},
          {ControlKind::Label, IDC_STATIC, u"Say distance every : ", {12, 50, 120, 62}},
          {ControlKind::ComboBox, IDC_SETUP_VOICE, nullptr, {124, 48, 216, 62}},
          {ControlKind::GroupBox, IDC_STATIC, u"Unit", {4, 70, 224, 100}},
          {ControlKind::Label, IDC_STATIC, u"Units:", {12, 84, 120, 96}},
          {ControlKind::ComboBox, IDC_SETUP_UNIT, nullptr, {124, 82, 216, 96}},
          {ControlKind::GroupBox, IDC_STATIC, u"Track", {4, 104, 224, 158}},
          {ControlKind::Label, IDC_STATIC, u"Write every", {12, 118, 80, 130}},
          {ControlKind::ComboBox, IDC_SETUP_WRITE_EVERY, nullptr, {84, 116, 160, 130}},
          {ControlKind::Label, IDC_STATIC, u"point", {166, 118, 216, 130}},
          {ControlKind::Label, IDC_STATIC, u"Play speed", {12, 140, 80, 152}},
          {ControlKind::ComboBox, IDC_SETUP_PLAY_SPEED, nullptr, {84, 138, 160, 152}},
          {ControlKind::Label, IDC_STATIC, u"ms", {166, 140, 216, 152}},
          {ControlKind::GroupBox, IDC_STATIC, u"Alarms", {4, 162, 224, 208}},
          {ControlKind::CheckBox, IDC_SETUP_OFF_WAY, u"Off-way alarm", {12, 174, 120, 186}},
          {ControlKind::ComboBox, IDC_SETUP_OFF_WAY_DISTANCE, nullptr, {124, 172, 216, 186}},
          {ControlKind::CheckBox, IDC_SETUP_ARRIVAL, u"Arrival alarm", {12, 192, 120, 204}},
          {ControlKind::ComboBox, IDC_SETUP_ARRIVAL_RADIUS, nullptr, {124, 190, 216, 204}},
          {ControlKind::GroupBox, IDC_STATIC, u"Calibration", {4, 212, 224, 238}},
          {ControlKind::Label, IDC_STATIC, u"Gps Calibrate:", {12, 224, 120, 236}},
          {ControlKind::ComboBox, IDC_SETUP_GPS_AVERAGE, nullptr, {124, 222, 216, 236}},
          {ControlKind::Button, IDC_SETUP_OK, u"OK", {40, 246, 100, 262}},
          {ControlKind::Button, IDC_SETUP_CLOSE, u"Close", {128, 246, 188, 262}},
      }};
  return t;
}

}  // namespace vm
