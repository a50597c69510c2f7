// The arrow keys and the stylus on the map (WM_KEYDOWN, WM_LBUTTONDOWN, WM_MOUSEMOVE,
// WM_LBUTTONUP of the main window). Each returns what MainWindowProc returns for the message.
#pragma once

#include <cstdint>

namespace vm {

intptr_t HandleKeyDown(uintptr_t key);
intptr_t HandleStylusDown(intptr_t lParam);
intptr_t HandleStylusMove(intptr_t lParam);
intptr_t HandleStylusUp(intptr_t lParam);

}  // namespace vm
