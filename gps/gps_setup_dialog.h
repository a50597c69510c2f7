// The "GPS Setup" dialog (130): port, protocol, NMEA speed and sentence, stored in
// "\Gps.set". Opened by the "Setup" command only while no receiver is connected.
#pragma once

#include "platform/ui.h"

namespace vm {

// The dialog procedure: on opening reads "\Gps.set" (defaults when missing) and shows it; a
// stored value that a box does not offer is shown as that field's default (COM1, GRMN,
// 9600 bps, $GPRMC). "&Ok" stores the four selections and writes the file, keeping such a
// stored value unless the user chose another entry in its box; "&Close" and the close box
// close without storing.
bool GpsSetupDialogProc(DialogHandle dialog, DialogEvent event, int commandId);

// Runs the dialog modally over the main window; IDOK after "&Ok".
int ShowGpsSetupDialog();

}  // namespace vm
