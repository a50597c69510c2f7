// The program entry, the main window's procedure and its creation, paint and destruction
// handlers, and the permanent threads they start and stop.
#pragma once

#include <cstdint>
#include <string>

namespace vm {

// The program: single-instance check, start values, main window, message loop. Returns 0
// when another instance runs or the window cannot be created, otherwise the quit code.
// `startMap`, when not empty, is a map definition (a host path, UTF-8, or a store path
// "\...") opened once the window exists, as "Load MAP" opens a chosen one.
int ProgramEntry(const std::string& startMap = {});

// The parts of MainWindowProc (declared in platform/ui.h), callable on their own.
void OnCreate();
void OnPaint();
void OnDestroy();

// Permanent threads still running (0 after the destruction handler).
int RunningPermanentThreads();

}  // namespace vm
