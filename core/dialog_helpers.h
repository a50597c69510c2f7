// Small helpers for dialog procedures over the ui() control operations.
#pragma once

#include <initializer_list>

#include "platform/ui.h"

namespace vm {

// Empties combo box `id`, adds `texts` in order and selects entry `selection` (an index
// outside the list leaves no selection).
void FillCombo(DialogHandle dialog, int id, std::initializer_list<const WChar*> texts,
               int selection);

// The boxes of a store file that could not be read or written (error icon, OK), shown when
// there is a window: "File read error !!!" titled "Disk error", "File write error !!!"
// titled "Full Disk".
void ShowFileReadError();
void ShowFileWriteError();

}  // namespace vm
