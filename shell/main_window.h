// The program entry, the main window's procedure and its creation, paint and destruction
// handlers, and the permanent threads they start and stop.
#pragma once

#include <cstdint>

namespace vm {

// The program: single-instance check, start values, main window, message loop. Returns 0
// when another instance runs or the window cannot be created, otherwise the quit code.
int ProgramEntry();

// The parts of MainWindowProc (declared in platform/ui.h), callable on their own.
void OnCreate();
void OnPaint();
void OnDestroy();

// Permanent threads still running (0 after the destruction handler).
int RunningPermanentThreads();

}  // namespace vm
