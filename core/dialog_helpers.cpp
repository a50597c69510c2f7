/*
 * Fills dialog combo boxes and reports failed file reads or writes, all through the ui()
 * interface.
 */
#include "core/dialog_helpers.h"

namespace vm {

void FillCombo(DialogHandle dialog, int id, std::initializer_list<const WChar*> texts,
               int selection) {
  // Emptying first keeps a second fill from doubling the entries.
  ui().ComboReset(dialog, id);
  for (const WChar* text : texts) ui().ComboAdd(dialog, id, text);
  ui().ComboSetSelection(dialog, id, selection);
}

void ShowFileReadError() {
  if (HasUi()) ui().MessageBox(u"File read error !!!", u"Disk error", MB_OK | MB_ICONERROR);
}

void ShowFileWriteError() {
  if (HasUi()) ui().MessageBox(u"File write error !!!", u"Full Disk", MB_OK | MB_ICONERROR);
}

}  // namespace vm
