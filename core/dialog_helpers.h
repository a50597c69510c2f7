// Small helpers for dialog procedures over the ui() control operations.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/ui.h"

namespace vm {

// Empties combo box `id`, adds `texts` in order and selects entry `selection` (an index
// outside the list leaves no selection).
void FillCombo(DialogHandle dialog, int id, std::initializer_list<const WChar*> texts,
               int selection);

// The stored value behind a settings dialog's combo box. A value the box cannot show (a file
// from another program, or a damaged one) is shown as the box's default, and "&Ok" keeps it
// unless the user chose an entry in that box, the shown default itself included: storing the
// default unasked, or the -1 of no selection, would silently change the setting.
struct KeptComboValue {
  int32_t stored = 0;
  bool substituted = false;  // the box shows its default in place of `stored`

  // At the dialog's start: `value` as read, for a box of `count` entries; the entry to show.
  int32_t Show(int32_t value, int32_t count, int32_t defaultIndex) {
    stored = value;
    substituted = value < 0 || value >= count;
    return substituted ? defaultIndex : value;
  }
  // The user chose an entry in the box: from now on its selection is the setting.
  void Picked() { substituted = false; }
  // At "&Ok": what the setting becomes with `selection` in the box.
  int32_t Accepted(int32_t selection, int32_t count, int32_t defaultIndex) const {
    const bool untouched = substituted && selection == defaultIndex;
    return (untouched || selection < 0 || selection >= count) ? stored : selection;
  }
};

// The boxes of a store file that could not be read or written (error icon, OK), shown when
// there is a window: "File read error !!!" titled "Disk error", "File write error !!!"
// titled "Full Disk".
void ShowFileReadError();
void ShowFileWriteError();

}  // namespace vm
