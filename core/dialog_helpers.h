// Small helpers for dialog procedures over the ui() control operations.
#pragma once

#include <initializer_list>

#include "platform/ui.h"

namespace vm {

// Empties combo box `id`, adds `texts` in order and selects entry `selection` (an index
// outside the list leaves no selection).
void FillCombo(DialogHandle dialog, int id, std::initializer_list<const WChar*> texts,
               int selection);

}  // namespace vm
