#include "settings/setup_dialog.h"

#include "resources/ids.h"
#include "settings/alarm_settings.h"
#include "settings/average_settings.h"
#include "settings/best_map_options.h"
#include "settings/user_settings.h"
#include "core/dialog_helpers.h"
#include "core/state.h"

namespace vm {

namespace {

// One combo box of the dialog and the settings field it edits.
struct SetupCombo {
  int id;
  std::atomic<int32_t> UserSettings::*field;
  int count;         // entries offered
  int defaultIndex;  // shown when the stored value is not among them
};

constexpr SetupCombo SETUP_COMBOS[] = {
    {IDC_SETUP_VOICE, &UserSettings::voiceInterval, 8, 0},
    {IDC_SETUP_UNIT, &UserSettings::unit, 3, 0},
    {IDC_SETUP_WRITE_EVERY, &UserSettings::writeEvery, 5, 0},
    {IDC_SETUP_PLAY_SPEED, &UserSettings::playSpeed, 3, PLAY_SPEED_WATCHABLE},
};
constexpr int SETUP_COMBO_COUNT = 4;

// The dialog's own state, written at Init and by the user's choices, read at "&Ok", all on
// the user-interface thread (the dialog is modal, one at a time).
KeptComboValue setupShown[SETUP_COMBO_COUNT];

// Whether "\Alarms.set" was there at the dialog's opening: a store whose alarms were never
// chosen gets no such file from "OK" while both stay off.
bool alarmsFileRead = false;
bool averageFileRead = false;  // the same for "\GpsAverage.set"

// The best-map switch's choices as the boxes offer them; the options read at the opening.
constexpr int32_t LOOK_AHEAD_SECONDS[] = {0, 30, 60, 120};
constexpr int32_t MARGIN_PIXELS[] = {0, 10, 20, 50};
BestMapOptions bestMapShown;

// The entry of `values` that is `value`, or -1 (none shown) for a value stored that the box
// does not offer, which is then kept unless the user picks one.
template <size_t N>
int EntryOf(const int32_t (&values)[N], int32_t value) {
  for (size_t i = 0; i < N; ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}
template <size_t N>
int32_t ValueOf(const int32_t (&values)[N], int entry, int32_t kept) {
  return entry >= 0 && static_cast<size_t>(entry) < N ? values[entry] : kept;
}

void InitAddedControls(DialogHandle dialog) {
  alarmsFileRead = ReadAlarmSettings(alarmSettings);
  ui().SetCheck(dialog, IDC_SETUP_OFF_WAY, alarmSettings.offWay.load() != 0);
  FillCombo(dialog, IDC_SETUP_OFF_WAY_DISTANCE, {u"50 m", u"100 m", u"200 m", u"500 m"},
            alarmSettings.offWayDistance.load());
  ui().SetCheck(dialog, IDC_SETUP_ARRIVAL, alarmSettings.arrival.load() != 0);
  FillCombo(dialog, IDC_SETUP_ARRIVAL_RADIUS, {u"20 m", u"50 m", u"100 m", u"200 m"},
            alarmSettings.arrivalRadius.load());
  averageFileRead = ReadGpsAverageSetting();
  FillCombo(dialog, IDC_SETUP_GPS_AVERAGE,
            {u"One fix", u"Average 10 s", u"Average 30 s", u"Average 60 s"},
            gpsAverageChoice.load());
  bestMapShown = CurrentBestMapOptions();
  FillCombo(dialog, IDC_SETUP_LOOK_AHEAD, {u"Off", u"30 s", u"60 s", u"120 s"},
            EntryOf(LOOK_AHEAD_SECONDS, bestMapShown.lookAheadSeconds));
  FillCombo(dialog, IDC_SETUP_MARGIN, {u"Off", u"10 pixels", u"20 pixels", u"50 pixels"},
            EntryOf(MARGIN_PIXELS, bestMapShown.marginPixels));
  ui().SetCheck(dialog, IDC_SETUP_SWITCH_REASON, bestMapShown.showReason != 0);
}

void AcceptAddedControls(DialogHandle dialog) {
  const auto index = [dialog](int id) {
    const int selection = ui().ComboGetSelection(dialog, id);
    return selection >= 0 && selection < 4 ? selection : 0;
  };
  alarmSettings.offWay.store(ui().GetCheck(dialog, IDC_SETUP_OFF_WAY) ? 1 : 0);
  alarmSettings.offWayDistance.store(index(IDC_SETUP_OFF_WAY_DISTANCE));
  alarmSettings.arrival.store(ui().GetCheck(dialog, IDC_SETUP_ARRIVAL) ? 1 : 0);
  alarmSettings.arrivalRadius.store(index(IDC_SETUP_ARRIVAL_RADIUS));
  const bool chosen =
      alarmSettings.offWay.load() != 0 || alarmSettings.offWayDistance.load() != 0 ||
      alarmSettings.arrival.load() != 0 || alarmSettings.arrivalRadius.load() != 0;
  if (alarmsFileRead || chosen) WriteAlarmSettings(alarmSettings, SettingsWrite::UserChoice);
  gpsAverageChoice.store(index(IDC_SETUP_GPS_AVERAGE));
  if (averageFileRead || gpsAverageChoice.load() != 0) WriteGpsAverageSetting();
  BestMapOptions options;
  options.lookAheadSeconds =
      ValueOf(LOOK_AHEAD_SECONDS, ui().ComboGetSelection(dialog, IDC_SETUP_LOOK_AHEAD),
              bestMapShown.lookAheadSeconds);
  options.marginPixels = ValueOf(
      MARGIN_PIXELS, ui().ComboGetSelection(dialog, IDC_SETUP_MARGIN), bestMapShown.marginPixels);
  options.showReason = ui().GetCheck(dialog, IDC_SETUP_SWITCH_REASON) ? 1 : 0;
  // "\BestMap.set" is written only when something changed: a store whose options were never
  // chosen gets no such file.
  if (options != bestMapShown && !SaveBestMapOptions(options)) ShowFileWriteError();
}

void InitSetupDialog(DialogHandle dialog, UserSettings& s) {
  if (ReadUserSettings(s) == 0) WriteUserSettings(s);
  int shown[SETUP_COMBO_COUNT];
  for (int k = 0; k < SETUP_COMBO_COUNT; ++k) {
    const SetupCombo& combo = SETUP_COMBOS[k];
    shown[k] = setupShown[k].Show(s.*combo.field, combo.count, combo.defaultIndex);
  }
  FillCombo(dialog, IDC_SETUP_VOICE,
            {u"10 sec.", u"30 sec.", u"1 min.", u"5 min.", u"10 min.", u"30 min.", u"60 min.",
             u"Off"},
            shown[0]);
  ui().SetCheck(dialog, IDC_SETUP_BEST_MAP, s.checkBestMap != 0);
  FillCombo(dialog, IDC_SETUP_UNIT, {u"meters", u"miles", u"nautical miles"}, shown[1]);
  FillCombo(dialog, IDC_SETUP_WRITE_EVERY, {u"5.", u"10.", u"50.", u"100.", u"500."}, shown[2]);
  FillCombo(dialog, IDC_SETUP_PLAY_SPEED, {u"0", u"500", u"1000"}, shown[3]);
  InitAddedControls(dialog);
}

void NotePicked(int id) {
  for (int k = 0; k < SETUP_COMBO_COUNT; ++k)
    if (SETUP_COMBOS[k].id == id) setupShown[k].Picked();
}

void AcceptSetupDialog(DialogHandle dialog, UserSettings& s) {
  for (int k = 0; k < SETUP_COMBO_COUNT; ++k) {
    const SetupCombo& combo = SETUP_COMBOS[k];
    const int selection = ui().ComboGetSelection(dialog, combo.id);
    s.*combo.field = setupShown[k].Accepted(selection, combo.count, combo.defaultIndex);
  }
  s.checkBestMap = ui().GetCheck(dialog, IDC_SETUP_BEST_MAP) ? 1 : 0;
  WriteUserSettings(s, SettingsWrite::UserChoice);
  AcceptAddedControls(dialog);
  // The next announcement comes one full interval after the change.
  g.announcementTimer.store(0);
  ui().EndDialog(dialog, IDOK);
}

}  // namespace

bool SetupDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  UserSettings& s = g.userSettings;
  if (event == DialogEvent::Init) {
    InitSetupDialog(dialog, s);
    return true;
  }
  if (event == DialogEvent::Picked) {
    NotePicked(commandId);
    return true;
  }
  switch (commandId) {
    case IDC_SETUP_OK:
      AcceptSetupDialog(dialog, s);
      return true;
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
