// What was open last time (core/session_file.h): kept in "\Session.set" when the program
// ends, brought back at the next start.
#pragma once

#include "core/session_file.h"

namespace vm {

// What is shown now, as a session (the caller owns the view or no other thread changes it).
Session CurrentSession();

// A new main window: the next SaveSessionAtExit writes again.
void BeginSessionRun();

// Writes the current session, once a window: the first call after BeginSessionRun writes it
// (the window is about to go), later ones do nothing. User-interface thread, before the waits
// for the view are stopped.
void SaveSessionAtExit();

// At start, with the window created. "Center my position" and the target come back; the map,
// its zoom and scroll only when `mapNamed` is false (a map named on the command line wins). A
// map that no longer opens is left out silently. User-interface thread.
void RestoreSession(bool mapNamed);

}  // namespace vm
