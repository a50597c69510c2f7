/*
 * Refills a combo box: emptied first so old entries go, selected last because the index needs the
 * new entries.
 */
#include "core/dialog_helpers.h"

namespace vm {

void FillCombo(DialogHandle dialog, int id, std::initializer_list<const WChar*> texts,
               int selection) {
  ui().ComboReset(dialog, id);
  for (const WChar* text : texts) ui().ComboAdd(dialog, id, text);
  ui().ComboSetSelection(dialog, id, selection);
}

}  // namespace vm
