#include "gps/gps_setup_dialog.h"

#include <cstdint>

#include "gps/com_ports.h"
#include "gps/gps_settings.h"
#include "gps/receiver_probe.h"
#include "resources/ids.h"
#include "core/dialog_helpers.h"
#include "core/state.h"

namespace vm {

namespace {

// One combo box of the dialog and the settings field it edits.
struct GpsSetupCombo {
  int id;
  std::atomic<int32_t> GpsSettings::*field;
  int count;         // entries offered
  int defaultIndex;  // shown when the stored value is not among them
};

constexpr GpsSetupCombo GPS_SETUP_COMBOS[] = {
    {IDC_GPS_PORT, &GpsSettings::port, 8, 0},
    {IDC_GPS_PROTOCOL, &GpsSettings::protocol, 3, 0},
    {IDC_GPS_SPEED, &GpsSettings::baudRate, 8, 3},
    {IDC_GPS_SENTENCE, &GpsSettings::sentence, 3, 0},
};
constexpr int GPS_SETUP_COMBO_COUNT = 4;

// The dialog's own state, written at Init, by the user's choices and by "Find receiver", read
// at "&Ok", all on the user-interface thread (the dialog is modal, one at a time).
KeptComboValue gpsSetupShown[GPS_SETUP_COMBO_COUNT];

// The serial devices "Find receiver" looks for beside the COM names.
std::vector<std::string> findDevicePatterns = SerialDevicePatterns();

// Puts `index` into box k, as the user choosing it would.
void Choose(DialogHandle dialog, int k, int32_t index) {
  ui().ComboSetSelection(dialog, GPS_SETUP_COMBOS[k].id, index);
  gpsSetupShown[k].Picked();
}

// "Find receiver": probes every port off the user-interface thread under a progress box,
// then fills the boxes with what it found and tells it. Nothing is stored here; a cancel
// changes nothing and tells nothing.
void FindReceiverInto(DialogHandle dialog) {
  std::vector<ProbeTarget> targets = ProbeTargets(findDevicePatterns);
  ProbeResult result;
  bool finished = ui().RunWithProgress(
      u"Find receiver", [&](ProgressReport& report) { result = FindReceiver(targets, report); });
  if (!finished) return;
  if (result.found) {
    if (result.target.comIndex >= 0) Choose(dialog, 0, result.target.comIndex);
    Choose(dialog, 1, result.protocol);
    if (result.baudRate >= 0) Choose(dialog, 2, result.baudRate);
    if (result.sentence >= 0) Choose(dialog, 3, result.sentence);
  }
  ui().MessageBox(ProbeResultMessage(result).c_str(), u"Find receiver",
                  MB_OK | (result.found ? MB_ICONINFORMATION : MB_ICONWARNING));
}

// A selection index as the settings record keeps it: a 16-bit signed value.
int32_t SelectionOf(DialogHandle dialog, int id) {
  return static_cast<int16_t>(ui().ComboGetSelection(dialog, id));
}

}  // namespace

bool GpsSetupDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  GpsSettings& s = g.gpsSettings;
  if (event == DialogEvent::Picked) {
    // The user chose an entry, the shown default included: that choice is stored.
    for (int k = 0; k < GPS_SETUP_COMBO_COUNT; ++k)
      if (GPS_SETUP_COMBOS[k].id == commandId) gpsSetupShown[k].Picked();
    return true;
  }
  if (event == DialogEvent::Init) {
    ReadGpsSettings(s);
    int32_t shownIndex[GPS_SETUP_COMBO_COUNT];
    for (int k = 0; k < GPS_SETUP_COMBO_COUNT; ++k) {
      const GpsSetupCombo& combo = GPS_SETUP_COMBOS[k];
      shownIndex[k] = gpsSetupShown[k].Show(s.*combo.field, combo.count, combo.defaultIndex);
    }
    // Each port with the device behind it; the setting stays the port's index.
    ui().ComboReset(dialog, IDC_GPS_PORT);
    for (int com = 0; com < COM_PORT_COUNT; ++com)
      ui().ComboAdd(dialog, IDC_GPS_PORT, ProbeTargetLabel({ComPortDevice(com + 1), com}).c_str());
    ui().ComboSetSelection(dialog, IDC_GPS_PORT, shownIndex[0]);
    FillCombo(dialog, IDC_GPS_PROTOCOL, {u"GRMN", u"NMEA 0183", u"Tripmate NMEA"}, shownIndex[1]);
    FillCombo(dialog, IDC_GPS_SPEED,
              {u"1200 bps", u"2400 bps", u"4800 bps", u"9600 bps", u"19200 bps", u"38400 bps",
               u"57600 bps", u"115200 bps"},
              shownIndex[2]);
    FillCombo(dialog, IDC_GPS_SENTENCE, {u"$GPRMC", u"$GPGGA", u"$GPGLL"}, shownIndex[3]);
    return true;
  }
  switch (commandId) {
    case IDC_GPS_OK:
      for (int k = 0; k < GPS_SETUP_COMBO_COUNT; ++k) {
        const GpsSetupCombo& combo = GPS_SETUP_COMBOS[k];
        s.*combo.field = gpsSetupShown[k].Accepted(SelectionOf(dialog, combo.id), combo.count,
                                                   combo.defaultIndex);
      }
      WriteGpsSettings(s);
      ui().EndDialog(dialog, IDOK);
      return true;
    case IDC_GPS_FIND:
      FindReceiverInto(dialog);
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

void SetFindReceiverDevicePatterns(std::vector<std::string> patterns) {
  findDevicePatterns = std::move(patterns);
}

}  // namespace vm
