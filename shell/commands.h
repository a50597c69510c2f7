// The menu commands of the main window (WM_COMMAND).
#pragma once

namespace vm {

// Runs command `id` on the user-interface thread. While a track playback runs
// (`commandsEnabled` 0) every command is ignored. Returns false for an identifier that is
// no menu command.
bool HandleCommand(int id);

// Ends a running track playback as a tap on the map does, and joins its thread once it has
// left its loop (serving the other threads meanwhile). Nothing when none runs.
void EndPlayback();

// The modal About dialog (caption "About", the program icon and the version line).
void ShowAboutDialog();

// Before the program ends ("&Exit", the close box): "Save the track?" for a recorded track no
// file holds, then "Save the way?" for such a drawn way. False when the user cancelled one:
// the program goes on with everything as it was. User-interface thread.
bool ConfirmUnsavedDataLoss();

}  // namespace vm
