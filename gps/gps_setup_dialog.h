// The "GPS Setup" dialog (130): port, protocol, NMEA speed and sentence, stored in
// "\Gps.set". Opened by the "Setup" command only while no receiver is connected.
#pragma once

#include <string>
#include <vector>

#include "platform/ui.h"

namespace vm {

// The dialog procedure: on opening reads "\Gps.set" (defaults when missing) and shows it; a
// stored value that a box does not offer is shown as that field's default (COM1, GRMN,
// 9600 bps, $GPRMC). "&Ok" stores the four selections and writes the file, keeping such a
// stored value unless the user chose another entry in its box; "&Close" and the close box
// close without storing. The port box shows the device behind each port ("COM2:
// /dev/ttyACM0"). "Find receiver" looks for a receiver on every port (receiver_probe.h) under
// a progress box that can be cancelled, puts what it found into the boxes and says what it
// found; only "&Ok" stores it.
bool GpsSetupDialogProc(DialogHandle dialog, DialogEvent event, int commandId);

// Runs the dialog modally over the main window; IDOK after "&Ok".
int ShowGpsSetupDialog();

// The glob patterns of the serial devices "Find receiver" tries beside the COM names
// (SerialDevicePatterns() unless changed; tests give none, to leave the machine's alone).
void SetFindReceiverDevicePatterns(std::vector<std::string> patterns);

}  // namespace vm
