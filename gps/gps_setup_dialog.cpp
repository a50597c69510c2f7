#include "gps/gps_setup_dialog.h"

#include <cstdint>

#include "gps/gps_settings.h"
#include "resources/ids.h"
#include "shell/dialog_helpers.h"
#include "shell/state.h"

namespace vm {

namespace {

// A selection index as the settings record keeps it: a 16-bit signed value, so that no
// selection is stored as -1.
int32_t SelectionOf(DialogHandle dialog, int id) {
  return static_cast<int16_t>(ui().ComboGetSelection(dialog, id));
}

}  // namespace

bool GpsSetupDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  GpsSettings& s = g.gpsSettings;
  if (event == DialogEvent::Init) {
    ReadGpsSettings(s);
    FillCombo(dialog, IDC_GPS_PORT,
              {u"COM1", u"COM2", u"COM3", u"COM4", u"COM5", u"COM6", u"COM7", u"COM8"}, s.port);
    FillCombo(dialog, IDC_GPS_PROTOCOL, {u"GRMN", u"NMEA 0183", u"Tripmate NMEA"}, s.protocol);
    FillCombo(dialog, IDC_GPS_SPEED,
              {u"1200 bps", u"2400 bps", u"4800 bps", u"9600 bps", u"19200 bps", u"38400 bps",
               u"57600 bps", u"115200 bps"},
              s.baudRate);
    FillCombo(dialog, IDC_GPS_SENTENCE, {u"$GPRMC", u"$GPGGA"}, s.sentence);
    return true;
  }
  switch (commandId) {
    case IDC_GPS_OK:
      s.port = SelectionOf(dialog, IDC_GPS_PORT);
      s.protocol = SelectionOf(dialog, IDC_GPS_PROTOCOL);
      s.baudRate = SelectionOf(dialog, IDC_GPS_SPEED);
      s.sentence = SelectionOf(dialog, IDC_GPS_SENTENCE);
      WriteGpsSettings(s);
      ui().EndDialog(dialog, IDOK);
      return true;
    case IDC_GPS_CLOSE:
    case IDCANCEL:
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

int ShowGpsSetupDialog() { return ui().DialogBox(DIALOG_GPS_SETUP, GpsSetupDialogProc); }

}  // namespace vm
