// The "Setup" dialog (131): voice interval, best-map check, distance unit, track cadence and
// playback speed, stored in "\SetupG.set".
#pragma once

#include "platform/ui.h"

namespace vm {

// The dialog procedure: on opening reads the settings (writing the defaults when the file is
// missing) and shows them; "OK" stores the selections, writes the file and restarts the
// announcement interval; "Close" and the close box close without storing.
bool SetupDialogProc(DialogHandle dialog, DialogEvent event, int commandId);

// Runs the dialog modally over the main window (the "Options" command); IDOK after "OK".
int ShowSetupDialog();

}  // namespace vm
