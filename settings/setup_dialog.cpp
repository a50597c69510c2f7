/*
 * Lets the user edit the shared record g.userSettings in a modal dialog. Opening refreshes that
 * record from the file, and only OK copies the controls into it and saves it. Combo boxes exchange
 * item indexes with the record, not texts.
 */
#include "settings/setup_dialog.h"

#include "resources/ids.h"
#include "settings/user_settings.h"
#include "core/dialog_helpers.h"
#include "core/state.h"

namespace vm {

bool SetupDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  UserSettings& s = g.userSettings;
  if (event == DialogEvent::Init) {
    if (ReadUserSettings(s) == 0) WriteUserSettings(s);
    FillCombo(dialog, IDC_SETUP_VOICE,
              {u"10 sec.", u"30 sec.", u"1 min.", u"5 min.", u"10 min.", u"30 min.", u"60 min.",
               u"Off"},
              s.voiceInterval);
    ui().SetCheck(dialog, IDC_SETUP_BEST_MAP, s.checkBestMap != 0);
    FillCombo(dialog, IDC_SETUP_UNIT, {u"meters", u"miles", u"nautical miles"}, s.unit);
    // The items must keep the order of WRITE_EVERY_FIXES: choosing "50." stores 2, and entry 2
    // there is 50.
    FillCombo(dialog, IDC_SETUP_WRITE_EVERY, {u"5.", u"10.", u"50.", u"100.", u"500."},
              s.writeEvery);
    // Indexes PLAY_SPEED_MS in the same way, so "500" is stored as 1.
    FillCombo(dialog, IDC_SETUP_PLAY_SPEED, {u"0", u"500", u"1000"}, s.playSpeed);
    return true;
  }
  switch (commandId) {
    case IDC_SETUP_OK:
      s.voiceInterval = ui().ComboGetSelection(dialog, IDC_SETUP_VOICE);
      s.unit = ui().ComboGetSelection(dialog, IDC_SETUP_UNIT);
      s.writeEvery = ui().ComboGetSelection(dialog, IDC_SETUP_WRITE_EVERY);
      s.playSpeed = ui().ComboGetSelection(dialog, IDC_SETUP_PLAY_SPEED);
      s.checkBestMap = ui().GetCheck(dialog, IDC_SETUP_BEST_MAP) ? 1 : 0;
      WriteUserSettings(s);
      // The next announcement comes one full interval after the change.
      g.announcementTimer.store(0);
      ui().EndDialog(dialog, IDOK);
      return true;
    // The controls have not been copied into the record at this point, so closing has nothing to
    // undo.
    case IDC_SETUP_CLOSE:
    case IDCANCEL:
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

int ShowSetupDialog() { return ui().DialogBox(DIALOG_SETUP, SetupDialogProc); }

}  // namespace vm
