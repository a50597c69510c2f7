// The "GPS Setup" dialog (130): port, protocol, NMEA speed and sentence, stored in
// "\Gps.set". Opened by the "Setup" command only while no receiver is connected.
#pragma once

#include "platform/ui.h"

namespace vm {

// The dialog procedure: on opening reads "\Gps.set" (defaults when missing) and shows it;
// "&Ok" stores the four selections and writes the file; "&Close" and the close box close
// without storing.
bool GpsSetupDialogProc(DialogHandle dialog, DialogEvent event, int commandId);

// Runs the dialog modally over the main window; IDOK after "&Ok".
int ShowGpsSetupDialog();

}  // namespace vm
