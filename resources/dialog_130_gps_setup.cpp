// Dialog 130 "GPS Setup": port, protocol, NMEA speed and sentence, and "Find receiver", which
// fills the four by itself.
#include "resources/templates.h"

namespace vm {

const DialogTemplate& GpsSetupDialogTemplate() {
  static const DialogTemplate t{
      DIALOG_GPS_SETUP,
      u"GPS Setup",
      228,
      168,
      {
          {ControlKind::Label, IDC_STATIC, u"Communication port :", {6, 10, 118, 22}},
          {ControlKind::ComboBox, IDC_GPS_PORT, nullptr, {122, 8, 222, 22}},
          {ControlKind::Label, IDC_STATIC, u"Communication protocol :", {6, 34, 118, 46}},
          {ControlKind::ComboBox, IDC_GPS_PROTOCOL, nullptr, {122, 32, 222, 46}},
          {ControlKind::Label, IDC_STATIC, u"NMEA 0183 speed : ", {6, 58, 118, 70}},
          {ControlKind::ComboBox, IDC_GPS_SPEED, nullptr, {122, 56, 222, 70}},
          {ControlKind::Label, IDC_STATIC, u"NMEA 0183 sentence: ", {6, 82, 118, 94}},
          {ControlKind::ComboBox, IDC_GPS_SENTENCE, nullptr, {122, 80, 222, 94}},
          {ControlKind::Button, IDC_GPS_OK, u"&Ok", {40, 136, 100, 152}},
          {ControlKind::Button, IDC_GPS_CLOSE, u"&Close", {128, 136, 188, 152}},
          // Last, so that the dialog's first button stays "&Ok".
          {ControlKind::Button, IDC_GPS_FIND, u"Find receiver", {122, 104, 222, 120}},
      }};
  return t;
}

}  // namespace vm
