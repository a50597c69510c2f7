#include "settings/setup_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <cstdint>
#include <thread>

#include "gps/gps_settings.h"
#include "gps/gps_setup_dialog.h"
#include "settings/alarm_settings.h"
#include "settings/average_settings.h"
#include "settings/best_map_options.h"
#include "settings/user_settings.h"
#include "tests/platform/io_faults.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

class SettingsDialogTest : public test::ShellTest {
 protected:
  // Opens dialog `id` through `open`, runs `script` in it, and returns the dialog's result
  // (a script that leaves the dialog open gets it closed with the close box).
  int Run(int id, int (*open)(), std::function<void(DialogHandle)> script) {
    hui.QueueDialogScript(id, [script](HeadlessUi&, DialogHandle d) { script(d); });
    int result = open();
    EXPECT_EQ(hui.DialogsOpened().back(), id);
    return result;
  }
};

TEST_F(SettingsDialogTest, SetupOpensWithDefaultsAndCreatesTheFile) {
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_VOICE),
              (std::vector<std::u16string>{u"10 sec.", u"30 sec.", u"1 min.", u"5 min.", u"10 min.",
                                           u"30 min.", u"60 min.", u"Off"}));
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_UNIT),
              (std::vector<std::u16string>{u"meters", u"miles", u"nautical miles"}));
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_WRITE_EVERY),
              (std::vector<std::u16string>{u"5.", u"10.", u"50.", u"100.", u"500."}));
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_PLAY_SPEED),
              (std::vector<std::u16string>{u"0", u"500", u"1000"}));
    for (int id : {IDC_SETUP_VOICE, IDC_SETUP_UNIT, IDC_SETUP_WRITE_EVERY}) {
      EXPECT_EQ(hui.ComboGetSelection(d, id), 0) << id;
    }
    // A fresh store plays a track at a pace a user can watch: the 1 s entry, not 1 ms.
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_PLAY_SPEED), 2);
    EXPECT_FALSE(hui.GetCheck(d, IDC_SETUP_BEST_MAP));
    // The file exists as soon as the dialog is open.
    EXPECT_EQ(store.ReadBytes("SetupG.set"),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
    hui.PressButton(d, IDC_SETUP_CLOSE);
  });
}

TEST_F(SettingsDialogTest, SetupShowsTheStoredValues) {
  store.WriteBytes("SetupG.set", {7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0});
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_VOICE), 7);
    EXPECT_TRUE(hui.GetCheck(d, IDC_SETUP_BEST_MAP));
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_UNIT), 2);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_WRITE_EVERY), 4);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_PLAY_SPEED), 2);
  });
}

// An existing file keeps its play speed, the 1 ms entry included; a file without the field
// (16 bytes) keeps the speed the program holds.
TEST_F(SettingsDialogTest, SetupKeepsThePlaySpeedOfAnExistingFile) {
  store.WriteBytes("SetupG.set", std::vector<uint8_t>(20, 0));
  g.userSettings.playSpeed = 1;
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_PLAY_SPEED), 0);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(store.ReadBytes("SetupG.set"), std::vector<uint8_t>(20, 0));
  EXPECT_EQ(g.userSettings.playSpeed.load(), 0);
}

// A settings record as its little-endian int32 fields: "\Gps.set" holds port, protocol,
// baudRate, sentence; "\SetupG.set" voice, best map, unit, write every, play speed.
template <size_t N>
std::vector<uint8_t> RecordBytes(const int32_t (&fields)[N]) {
  std::vector<uint8_t> bytes;
  for (int32_t v : fields)
    for (int b = 0; b < 4; ++b)
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  return bytes;
}
std::vector<uint8_t> SetupBytes(const int32_t (&fields)[5]) { return RecordBytes(fields); }

// A stored value that a box does not offer is shown as the field's default; "&Ok" keeps it
// unless the user chose an entry in that box, the shown default itself included, and never
// stores the -1 of no selection. The other fields hold valid values, shown and stored as
// they are.
TEST_F(SettingsDialogTest, SetupKeepsAStoredValueItCannotShowUnlessTheUserPicksOne) {
  constexpr int NO_PICK = -100;
  struct Case {
    const char* legend;
    int field;  // index into ids below
    int32_t stored;
    int pick;  // the entry the user chooses in that box, NO_PICK for none
    int32_t expected;
  } cases[] = {
      {"voice 9", 0, 9, NO_PICK, 9},
      {"voice 9, the shown 10 sec. picked", 0, 9, 0, 0},
      {"voice -1, 5 min. picked", 0, -1, 3, 3},
      {"unit 3", 1, 3, NO_PICK, 3},
      {"unit INT32_MIN, meters picked", 1, INT32_MIN, 0, 0},
      {"write every 77", 2, 77, NO_PICK, 77},
      {"write every 5, 500. picked", 2, 5, 4, 4},
      {"play speed 5", 3, 5, NO_PICK, 5},
      {"play speed 5, the shown 1000 picked", 3, 5, 2, 2},
      {"play speed -1, 0 picked", 3, -1, 0, 0},
  };
  const int ids[4] = {IDC_SETUP_VOICE, IDC_SETUP_UNIT, IDC_SETUP_WRITE_EVERY,
                      IDC_SETUP_PLAY_SPEED};
  const int fieldAt[4] = {0, 2, 3, 4};  // the box's field in the record
  const int defaults[4] = {0, 0, 0, 2};
  const int32_t valid[5] = {6, 1, 2, 3, 1};  // 60 min., best map, nautical miles, 100., 500
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    int32_t stored[5] = {valid[0], valid[1], valid[2], valid[3], valid[4]};
    stored[fieldAt[c.field]] = c.stored;
    store.WriteBytes("SetupG.set", SetupBytes(stored));
    int result = Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(hui.ComboGetSelection(d, ids[k]), k == c.field ? defaults[k] : valid[fieldAt[k]])
            << k;
      if (c.pick != NO_PICK) {
        EXPECT_TRUE(hui.PickComboEntry(d, ids[c.field], c.pick));
      }
      hui.PressButton(d, IDC_SETUP_OK);
    });
    EXPECT_EQ(result, IDOK);
    int32_t expected[5] = {valid[0], valid[1], valid[2], valid[3], valid[4]};
    expected[fieldAt[c.field]] = c.expected;
    EXPECT_EQ(store.ReadBytes("SetupG.set"), SetupBytes(expected));
    EXPECT_EQ(g.userSettings.voiceInterval, expected[0]);
    EXPECT_EQ(g.userSettings.unit, expected[2]);
    EXPECT_EQ(g.userSettings.writeEvery, expected[3]);
    EXPECT_EQ(g.userSettings.playSpeed, expected[4]);
  }
}

TEST_F(SettingsDialogTest, SetupOkWritesEveryFieldAndRestartsTheAnnouncementInterval) {
  g.announcementTimer = 77;
  int result = Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    hui.ComboSetSelection(d, IDC_SETUP_VOICE, 3);
    hui.SetCheck(d, IDC_SETUP_BEST_MAP, true);
    hui.ComboSetSelection(d, IDC_SETUP_UNIT, 1);  // miles
    hui.ComboSetSelection(d, IDC_SETUP_WRITE_EVERY, 2);
    hui.ComboSetSelection(d, IDC_SETUP_PLAY_SPEED, 1);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(store.ReadBytes("SetupG.set"),
            (std::vector<uint8_t>{3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(g.userSettings.unit, 1);
  EXPECT_EQ(g.userSettings.checkBestMap, 1);
  EXPECT_EQ(g.announcementTimer.load(), 0);
}

TEST_F(SettingsDialogTest, SetupCloseAndCloseBoxStoreNothing) {
  const std::vector<uint8_t> stored{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int button : {IDC_SETUP_CLOSE, IDCANCEL}) {
    SCOPED_TRACE(button);
    store.WriteBytes("SetupG.set", stored);
    g.announcementTimer = 77;
    bool closed = false;
    Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
      hui.ComboSetSelection(d, IDC_SETUP_UNIT, 0);
      hui.SetCheck(d, IDC_SETUP_BEST_MAP, true);
      hui.PressButton(d, button);
      closed = !hui.PressButton(d, IDC_SETUP_OK);  // nothing more reaches a closed dialog
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(store.ReadBytes("SetupG.set"), stored);
    EXPECT_EQ(g.userSettings.unit, 2);
    EXPECT_EQ(g.userSettings.checkBestMap, 0);
    EXPECT_EQ(g.announcementTimer.load(), 77);
  }
}

TEST_F(SettingsDialogTest, GpsSetupWithoutAFileShowsTheDefaultsAndCloseLeavesNoFile) {
  bool closed = false;
  Run(DIALOG_GPS_SETUP, ShowGpsSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboItems(d, IDC_GPS_PORT),
              (std::vector<std::u16string>{u"COM1: /dev/ttyUSB0", u"COM2: /dev/ttyACM0",
                                           u"COM3: /dev/ttyS0", u"COM4: /dev/ttyS1",
                                           u"COM5: /dev/ttyUSB1", u"COM6: /dev/ttyACM1",
                                           u"COM7: /dev/ttyS2", u"COM8: /dev/ttyS3"}));
    EXPECT_EQ(hui.ComboItems(d, IDC_GPS_PROTOCOL),
              (std::vector<std::u16string>{u"GRMN", u"NMEA 0183", u"Tripmate NMEA"}));
    EXPECT_EQ(
        hui.ComboItems(d, IDC_GPS_SPEED),
        (std::vector<std::u16string>{u"1200 bps", u"2400 bps", u"4800 bps", u"9600 bps",
                                     u"19200 bps", u"38400 bps", u"57600 bps", u"115200 bps"}));
    EXPECT_EQ(hui.ComboItems(d, IDC_GPS_SENTENCE),
              (std::vector<std::u16string>{u"$GPRMC", u"$GPGGA", u"$GPGLL"}));
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_PORT), 0);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_PROTOCOL), 0);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_SPEED), 3);  // 9600 bps
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_SENTENCE), 0);
    hui.PressButton(d, IDC_GPS_CLOSE);
    closed = !hui.PressButton(d, IDC_GPS_OK);
  });
  EXPECT_TRUE(closed);
  EXPECT_FALSE(store.Exists("Gps.set"));
}

TEST_F(SettingsDialogTest, GpsSetupOkWritesTheSixteenBytes) {
  int result = Run(DIALOG_GPS_SETUP, ShowGpsSetupDialog, [&](DialogHandle d) {
    hui.ComboSetSelection(d, IDC_GPS_PORT, 2);      // COM3
    hui.ComboSetSelection(d, IDC_GPS_PROTOCOL, 1);  // NMEA 0183
    hui.ComboSetSelection(d, IDC_GPS_SPEED, 2);     // 4800 bps
    hui.ComboSetSelection(d, IDC_GPS_SENTENCE, 1);  // $GPGGA
    hui.PressButton(d, IDC_GPS_OK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(store.ReadBytes("Gps.set"),
            (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(g.gpsSettings.port, 2);
}

TEST_F(SettingsDialogTest, GpsSetupShowsTheFileAndTheCloseBoxKeepsIt) {
  const std::vector<uint8_t> stored{7, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0};
  store.WriteBytes("Gps.set", stored);
  Run(DIALOG_GPS_SETUP, ShowGpsSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_PORT), 7);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_PROTOCOL), 2);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_SPEED), 7);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_SENTENCE), 1);
    hui.ComboSetSelection(d, IDC_GPS_PORT, 0);
    hui.PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(store.ReadBytes("Gps.set"), stored);
}

std::vector<uint8_t> GpsSetBytes(const int32_t (&fields)[4]) { return RecordBytes(fields); }

// A stored value that a box does not offer (a file from another program, garbage) is shown as the field's default; "&Ok" keeps it unless the
// user chose another entry in that box, and never stores the -1 of no selection. The other
// three fields hold valid values that must be shown and stored as they are.
TEST_F(SettingsDialogTest, GpsSetupKeepsAStoredValueItCannotShowUnlessTheUserPicksOne) {
  constexpr int NO_PICK = -100;
  struct Case {
    const char* legend;
    int field;  // 0 port, 1 protocol, 2 baudRate, 3 sentence
    int32_t stored;
    int pick;  // the entry the user chooses in that box, NO_PICK for none
    int32_t expected;
  } cases[] = {
      {"port COM10 from another program", 0, 9, NO_PICK, 9},
      {"port -1 of an earlier no-selection", 0, -1, NO_PICK, -1},
      {"port whose low 16 bits look valid", 0, 0x10003, NO_PICK, 0x10003},
      {"port out of range, COM5 picked", 0, 8, 4, 4},
      {"protocol 3", 1, 3, NO_PICK, 3},
      {"protocol -5, Tripmate picked", 1, -5, 2, 2},
      {"speed index 8", 2, 8, NO_PICK, 8},
      {"speed 100000, 1200 bps picked", 2, 100000, 0, 0},
      {"sentence 3 that nothing knows", 3, 3, NO_PICK, 3},
      {"sentence 3, $GPGGA picked", 3, 3, 1, 1},
      {"sentence INT32_MAX", 3, INT32_MAX, NO_PICK, INT32_MAX},
      {"port COM10, the shown COM1: picked", 0, 9, 0, 0},
      {"protocol 3, the shown GRMN picked", 1, 3, 0, 0},
      {"speed index 8, the shown 9600 bps picked", 2, 8, 3, 3},
      {"sentence 3, the shown $GPRMC picked", 3, 3, 0, 0},
  };
  const int ids[4] = {IDC_GPS_PORT, IDC_GPS_PROTOCOL, IDC_GPS_SPEED, IDC_GPS_SENTENCE};
  const int defaults[4] = {0, 0, 3, 0};
  const int32_t valid[4] = {4, 1, 5, 1};  // COM5, NMEA 0183, 38400 bps, $GPGGA
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    int32_t stored[4] = {valid[0], valid[1], valid[2], valid[3]};
    stored[c.field] = c.stored;
    store.WriteBytes("Gps.set", GpsSetBytes(stored));
    int result = Run(DIALOG_GPS_SETUP, ShowGpsSetupDialog, [&](DialogHandle d) {
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(hui.ComboGetSelection(d, ids[k]), k == c.field ? defaults[k] : valid[k]) << k;
      if (c.pick != NO_PICK) {
        EXPECT_TRUE(hui.PickComboEntry(d, ids[c.field], c.pick));
      }
      hui.PressButton(d, IDC_GPS_OK);
    });
    EXPECT_EQ(result, IDOK);
    int32_t expected[4] = {valid[0], valid[1], valid[2], valid[3]};
    expected[c.field] = c.expected;
    EXPECT_EQ(store.ReadBytes("Gps.set"), GpsSetBytes(expected));
    EXPECT_EQ(g.gpsSettings.port, expected[0]);
    EXPECT_EQ(g.gpsSettings.protocol, expected[1]);
    EXPECT_EQ(g.gpsSettings.baudRate, expected[2]);
    EXPECT_EQ(g.gpsSettings.sentence, expected[3]);
  }
}

// Every field out of range at once, as in a file from another program: the dialog shows the
// four defaults, and changing one box stores that one and keeps the three others.
TEST_F(SettingsDialogTest, GpsSetupWithEveryFieldOutOfRangeStoresOnlyWhatTheUserPicked) {
  const int32_t stored[4] = {12, 7, -3, 3};
  store.WriteBytes("Gps.set", GpsSetBytes(stored));
  Run(DIALOG_GPS_SETUP, ShowGpsSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_PORT), 0);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_PROTOCOL), 0);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_SPEED), 3);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_SENTENCE), 0);
    hui.ComboSetSelection(d, IDC_GPS_PROTOCOL, 1);  // NMEA 0183
    hui.PressButton(d, IDC_GPS_OK);
  });
  EXPECT_EQ(store.ReadBytes("Gps.set"), GpsSetBytes({12, 1, -3, 3}));
}

// The port box names the device behind each port, from "ComPorts.txt" (a missing line keeps
// the default); the setting stays the port's index. The GLL sentence is offered as "$GPGLL".
TEST_F(SettingsDialogTest, GpsSetupListsTheDeviceBehindEachPortAndStoresItsIndex) {
  const std::string ports = "/dev/pts/77\n\n  tcp://gps.local:2000  \n";
  store.WriteBytes("ComPorts.txt", std::vector<uint8_t>(ports.begin(), ports.end()));
  store.WriteBytes("Gps.set", GpsSetBytes({2, 1, 4, 2}));
  Run(DIALOG_GPS_SETUP, ShowGpsSetupDialog, [&](DialogHandle d) {
    std::vector<std::u16string> items = hui.ComboItems(d, IDC_GPS_PORT);
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0], u"COM1: /dev/pts/77");
    EXPECT_EQ(items[1], u"COM2: /dev/ttyACM0");
    EXPECT_EQ(items[2], u"COM3: tcp://gps.local:2000");
    EXPECT_EQ(items[7], u"COM8: /dev/ttyS3");
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_PORT), 2);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_SENTENCE), 2);  // $GPGLL
    hui.ComboSetSelection(d, IDC_GPS_PORT, 0);
    hui.PressButton(d, IDC_GPS_OK);
  });
  EXPECT_EQ(store.ReadBytes("Gps.set"), GpsSetBytes({0, 1, 4, 2}));
}

// On a full disk "&Ok" says so, the old file stays, and what the user chose stays in effect:
// the dialogs show it again and "Connect" reads it, until the program ends. A later write
// that succeeds replaces the file as usual.
TEST_F(SettingsDialogTest, ChoicesTheDiskRefusesAreToldAndStayInEffect) {
  const std::vector<uint8_t> oldGps = RecordBytes<4>({0, 1, 2, 0});
  const std::vector<uint8_t> oldSetup = RecordBytes<5>({0, 0, 0, 0, 1});
  store.WriteBytes("Gps.set", oldGps);
  store.WriteBytes("SetupG.set", oldSetup);
  {
    test::FullDisk full(std::filesystem::canonical(store.root()).string());
    Run(DIALOG_GPS_SETUP, ShowGpsSetupDialog, [&](DialogHandle d) {
      hui.ComboSetSelection(d, IDC_GPS_PORT, 3);
      hui.ComboSetSelection(d, IDC_GPS_SPEED, 7);
      hui.PressButton(d, IDC_GPS_OK);
    });
    Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
      hui.ComboSetSelection(d, IDC_SETUP_UNIT, 2);
      hui.PressButton(d, IDC_SETUP_OK);
    });
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const MessageBoxRecord& box : boxes) {
      EXPECT_EQ(box.text, u"File write error !!!");
      EXPECT_EQ(box.caption, u"Full Disk");
      EXPECT_EQ(box.flags, MB_OK | MB_ICONERROR);
    }
  }
  EXPECT_EQ(store.ReadBytes("Gps.set"), oldGps);
  EXPECT_EQ(store.ReadBytes("SetupG.set"), oldSetup);

  // What "Connect" and the dialogs read.
  GpsSettings gps;
  EXPECT_EQ(ReadGpsSettings(gps), 1);
  EXPECT_EQ(gps.port, 3);
  EXPECT_EQ(gps.protocol, 1);
  EXPECT_EQ(gps.baudRate, 7);
  UserSettings user;
  EXPECT_EQ(ReadUserSettings(user), 1);
  EXPECT_EQ(user.unit, 2);
  EXPECT_EQ(user.playSpeed, 1);
  Run(DIALOG_GPS_SETUP, ShowGpsSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_PORT), 3);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_GPS_SPEED), 7);
    hui.PressButton(d, IDC_GPS_OK);  // the disk has room again
  });
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_UNIT), 2);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(store.ReadBytes("Gps.set"), RecordBytes<4>({3, 1, 7, 0}));
  EXPECT_EQ(store.ReadBytes("SetupG.set"), RecordBytes<5>({0, 0, 2, 0, 1}));
  EXPECT_EQ(hui.MessageBoxes().size(), 2u) << "no box for the writes that succeeded";
}

// The record a first start writes by itself fails quietly: there is nothing the user chose.
TEST_F(SettingsDialogTest, TheFirstStartsOwnSettingsFailQuietlyOnAFullDisk) {
  test::FullDisk full(std::filesystem::canonical(store.root()).string());
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_PLAY_SPEED), 2);
    hui.PressButton(d, IDC_SETUP_CLOSE);
  });
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_FALSE(store.Exists("SetupG.set"));
}

// The position worker (track cadence), the voice (interval), the status line (unit), the
// playback (speed) and the map check (best map) read the record while the dialog opens and
// confirms; a "threads" test, so that ThreadSanitizer watches every field.
TEST_F(SettingsDialogTest, SetupWritesTheRecordWhileOtherThreadsReadIt) {
  std::atomic<bool> stop{false};
  std::atomic<int64_t> sum{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const UserSettings& u = g.userSettings;
      sum += int64_t{u.voiceInterval} + u.checkBestMap + u.unit + u.writeEvery + u.playSpeed;
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 20; ++round) {
    Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
      hui.ComboSetSelection(d, IDC_SETUP_UNIT, round % 3);
      hui.ComboSetSelection(d, IDC_SETUP_WRITE_EVERY, round % 5);
      hui.PressButton(d, IDC_SETUP_OK);
    });
  }
  stop = true;
  reader.join();
  EXPECT_EQ(g.userSettings.unit, 19 % 3);
  EXPECT_EQ(g.userSettings.writeEvery, 19 % 5);
  EXPECT_EQ(store.ReadBytes("SetupG.set")[12], 19 % 5);
}

// The alarms' controls: their choices, kept in "\Alarms.set" while "\SetupG.set" keeps its
// 20 bytes; a store whose alarms were never chosen gets no such file.
TEST_F(SettingsDialogTest, SetupChoosesTheAlarmsInAFileOfTheirOwn) {
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_OFF_WAY_DISTANCE),
              (std::vector<std::u16string>{u"50 m", u"100 m", u"200 m", u"500 m"}));
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_ARRIVAL_RADIUS),
              (std::vector<std::u16string>{u"20 m", u"50 m", u"100 m", u"200 m"}));
    EXPECT_FALSE(hui.GetCheck(d, IDC_SETUP_OFF_WAY));
    EXPECT_FALSE(hui.GetCheck(d, IDC_SETUP_ARRIVAL));
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_OFF_WAY_DISTANCE), 0);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_ARRIVAL_RADIUS), 0);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_FALSE(store.Exists("Alarms.set")) << "no alarm chosen, no file";
  EXPECT_EQ(store.ReadBytes("SetupG.set"),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));

  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    hui.SetCheck(d, IDC_SETUP_OFF_WAY, true);
    hui.ComboSetSelection(d, IDC_SETUP_OFF_WAY_DISTANCE, 2);
    hui.SetCheck(d, IDC_SETUP_ARRIVAL, true);
    hui.ComboSetSelection(d, IDC_SETUP_ARRIVAL_RADIUS, 3);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(store.ReadBytes("Alarms.set"),
            (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
  EXPECT_EQ(OffWayDistanceMetres(alarmSettings), 200);
  EXPECT_EQ(ArrivalRadiusMetres(alarmSettings), 200);
  EXPECT_EQ(store.ReadBytes("SetupG.set"),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));

  // Shown again as stored; "Close" keeps the file; both off again is written as such.
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_TRUE(hui.GetCheck(d, IDC_SETUP_OFF_WAY));
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_OFF_WAY_DISTANCE), 2);
    EXPECT_TRUE(hui.GetCheck(d, IDC_SETUP_ARRIVAL));
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_ARRIVAL_RADIUS), 3);
    hui.SetCheck(d, IDC_SETUP_OFF_WAY, false);
    hui.PressButton(d, IDC_SETUP_CLOSE);
  });
  EXPECT_EQ(alarmSettings.offWay.load(), 1);
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    hui.SetCheck(d, IDC_SETUP_OFF_WAY, false);
    hui.SetCheck(d, IDC_SETUP_ARRIVAL, false);
    hui.ComboSetSelection(d, IDC_SETUP_OFF_WAY_DISTANCE, 0);
    hui.ComboSetSelection(d, IDC_SETUP_ARRIVAL_RADIUS, 0);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(store.ReadBytes("Alarms.set"), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(alarmSettings.offWay.load(), 0);
}

// The best-map switch's look-ahead, margin and reason: all off and no file until chosen, then
// kept in "\BestMap.set" (three little-endian int32) and in effect at once; a value written
// by hand that the boxes do not offer stays unless the user picks another.
TEST_F(SettingsDialogTest, SetupChoosesTheBestMapSwitchsOptionsInAFileOfTheirOwn) {
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_LOOK_AHEAD),
              (std::vector<std::u16string>{u"Off", u"30 s", u"60 s", u"120 s"}));
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_MARGIN),
              (std::vector<std::u16string>{u"Off", u"10 pixels", u"20 pixels", u"50 pixels"}));
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_LOOK_AHEAD), 0);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_MARGIN), 0);
    EXPECT_FALSE(hui.GetCheck(d, IDC_SETUP_SWITCH_REASON));
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_FALSE(store.Exists("BestMap.set")) << "nothing chosen, no file";

  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    hui.ComboSetSelection(d, IDC_SETUP_LOOK_AHEAD, 2);
    hui.ComboSetSelection(d, IDC_SETUP_MARGIN, 1);
    hui.SetCheck(d, IDC_SETUP_SWITCH_REASON, true);
    hui.PressButton(d, IDC_SETUP_CLOSE);
  });
  EXPECT_FALSE(store.Exists("BestMap.set")) << "\"Close\" stores nothing";

  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    hui.ComboSetSelection(d, IDC_SETUP_LOOK_AHEAD, 2);
    hui.ComboSetSelection(d, IDC_SETUP_MARGIN, 1);
    hui.SetCheck(d, IDC_SETUP_SWITCH_REASON, true);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(store.ReadBytes("BestMap.set"),
            (std::vector<uint8_t>{60, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(CurrentBestMapOptions(), (BestMapOptions{60, 10, 1}));

  // 45 s and 7 pixels, written by hand: shown as none, kept while the user picks nothing.
  std::vector<uint8_t> byHand(BEST_MAP_OPTIONS_SIZE);
  EncodeBestMapOptions(BestMapOptions{45, 7, 0}, byHand.data());
  store.WriteBytes("BestMap.set", byHand);
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_LOOK_AHEAD), -1);
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_MARGIN), -1);
    hui.SetCheck(d, IDC_SETUP_SWITCH_REASON, true);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(CurrentBestMapOptions(), (BestMapOptions{45, 7, 1}));
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    hui.ComboSetSelection(d, IDC_SETUP_LOOK_AHEAD, 0);
    hui.ComboSetSelection(d, IDC_SETUP_MARGIN, 3);
    hui.SetCheck(d, IDC_SETUP_SWITCH_REASON, false);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(store.ReadBytes("BestMap.set"),
            (std::vector<uint8_t>{0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0}));
}

// How "Gps Calibrate" takes a position: one fix unless an average is chosen, kept in
// "\GpsAverage.set".
TEST_F(SettingsDialogTest, SetupChoosesTheAveragingOfGpsCalibrate) {
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboItems(d, IDC_SETUP_GPS_AVERAGE),
              (std::vector<std::u16string>{u"One fix", u"Average 10 s", u"Average 30 s",
                                           u"Average 60 s"}));
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_GPS_AVERAGE), 0);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_FALSE(store.Exists("GpsAverage.set"));
  EXPECT_EQ(GpsAverageSeconds(), 0);
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    hui.ComboSetSelection(d, IDC_SETUP_GPS_AVERAGE, 2);
    hui.PressButton(d, IDC_SETUP_OK);
  });
  EXPECT_EQ(store.ReadBytes("GpsAverage.set"), (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(GpsAverageSeconds(), 30);
  store.WriteBytes("GpsAverage.set", {4, 0, 0, 0});  // no such choice
  Run(DIALOG_SETUP, ShowSetupDialog, [&](DialogHandle d) {
    EXPECT_EQ(hui.ComboGetSelection(d, IDC_SETUP_GPS_AVERAGE), 0);
    hui.PressButton(d, IDC_SETUP_CLOSE);
  });
  EXPECT_EQ(GpsAverageSeconds(), 0);
}

}  // namespace
}  // namespace vm
