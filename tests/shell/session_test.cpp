// What was open last time: the map definition, its zoom and scroll and "Center my position"
// kept in "\Session.set" at the end of a run and brought back by the next, the map named at
// start winning, a damaged file ignored; and the window title that names the map and zoom
// after every map change.
#include "shell/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/cooperation.h"
#include "core/records.h"
#include "core/state.h"
#include "core/window_title.h"
#include "maps/map_picture.h"
#include "platform/headless/headless_ui.h"
#include "resources/ids.h"
#include "shell/main_window.h"
#include "shell/start_hint.h"
#include "tests/maps/map_test_support.h"
#include "tests/shell/shell_fixture.h"

namespace vm {
namespace {

// A definition file `name` naming picture `picture`, calibrated north up.
std::vector<uint8_t> DefinitionBytes(const std::u16string& name, const std::u16string& picture,
                                     int32_t width, int32_t height) {
  MapDefinition d;
  d.calibration = test::NorthUpCalibration({50, 550, 300}, {50, 60, 450});
  WideCopy(d.mapFilePath, PATH_UNITS, name);
  WideCopy(d.bitmapPath, PATH_UNITS, picture);
  d.bitmapWidth = width;
  d.bitmapHeight = height;
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  return bytes;
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    store.WriteBytes("valley.bmp", test::EncodeBmp(test::MakePicture(600, 500, 8)));
    store.WriteBytes("valley.map", DefinitionBytes(u"\\valley.map", u"\\valley.bmp", 600, 500));
    store.WriteBytes("town.bmp", test::EncodeBmp(test::MakePicture(400, 300, 8)));
    store.WriteBytes("town.map", DefinitionBytes(u"\\town.map", u"\\town.bmp", 400, 300));
  }
  ~SessionTest() override {
    if (hui && hui->WindowCreated() && !hui->WindowDestroyed()) hui->DestroyMainWindow();
    SetUi(nullptr);
    ResetSharedState();
  }

  // One run of the program on a fresh headless window: `inLoop` runs inside its message loop,
  // then "&Exit".
  void Run(const std::function<void()>& inLoop, const std::string& startMap = {}) {
    if (hui && hui->WindowCreated() && !hui->WindowDestroyed()) hui->DestroyMainWindow();
    SetUi(nullptr);
    ResetSharedState();
    ResetCooperation();
    hui = std::make_unique<HeadlessUi>(test::WINDOW_WIDTH, test::WINDOW_HEIGHT);
    test::InstallResources(*hui);
    SetUi(hui.get());
    hui->Post([this, inLoop] {
      inLoop();
      hui->Command(CMD_EXIT);
    });
    ProgramEntry(startMap);
  }

  test::TempStore store;
  std::unique_ptr<HeadlessUi> hui;
};

// Shown in the first run: the valley at 200 %, scrolled away from the corner, not following
// the receiver.
struct Shown {
  float scale = 0;
  int32_t scrollX = -1, scrollY = -1;
};

Shown LeaveValleyAt200Percent(HeadlessUi& h) {
  EXPECT_EQ(g.mapLoaded.load(), 1);
  h.Command(CMD_ZOOM_200);
  h.Key(VK_RIGHT);
  h.Key(VK_RIGHT);
  h.Key(VK_DOWN);
  h.Command(CMD_CENTER_POSITION);
  EXPECT_EQ(g.centreOnPosition.load(), 0);
  return {g.mapView.scale.load(), g.mapView.scrollX.load(), g.mapView.scrollY.load()};
}

TEST_F(SessionTest, ARestartShowsTheLastMapAtItsZoomAndScroll) {
  Shown shown;
  Run(
      [&] {
        shown = LeaveValleyAt200Percent(*hui);
        // A target, as "Set Target" leaves one.
        g.targetLatitude.store(49.99f);
        g.targetLongitude.store(14.02f);
        g.targetSet.store(1);
      },
      "\\valley.map");
  ASSERT_EQ(shown.scale, 0.5f);
  ASSERT_GT(shown.scrollX, 0);
  ASSERT_GT(shown.scrollY, 0);
  ASSERT_TRUE(store.Exists("Session.set"));
  EXPECT_EQ(store.ReadBytes("Session.set").size(), SESSION_FILE_SIZE);

  Run([&] {
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_EQ(std::u16string(g.currentMapFilePath), u"\\valley.map");
    EXPECT_EQ(g.mapCalibrated.load(), 1);
    EXPECT_EQ(g.mapView.scale.load(), 0.5f);
    EXPECT_EQ(g.mapView.scrollX.load(), shown.scrollX);
    EXPECT_EQ(g.mapView.scrollY.load(), shown.scrollY);
    EXPECT_EQ(ViewBitmapSize(), test::ViewFor(0.5f));
    EXPECT_EQ(g.centreOnPosition.load(), 0);
    EXPECT_EQ(hui->MenuChecked(CMD_ZOOM_200), true);
    EXPECT_EQ(hui->MenuChecked(CMD_ZOOM_100), false);
    EXPECT_EQ(hui->MenuChecked(CMD_CENTER_POSITION), false);
    EXPECT_EQ(hui->WindowTitle(), u"Vellomap - valley.map (200 %)");
    EXPECT_TRUE(hui->MessageBoxes().empty());
    // The target is back, placed on the map: 49.99 N 14.02 E is about picture pixel (200, 156) of
    // the valley's north-up calibration (0.0001 degree east and 0.0000643 south per pixel).
    EXPECT_EQ(g.targetSet.load(), 1);
    EXPECT_EQ(g.targetLatitude.load(), 49.99f);
    EXPECT_EQ(g.targetLongitude.load(), 14.02f);
    EXPECT_NEAR(g.targetPixel.x.load(), 200, 1);
    EXPECT_NEAR(g.targetPixel.y.load(), 156, 1);
  });
}

TEST_F(SessionTest, AMapNamedAtStartWinsOverTheLastOne) {
  Run([&] { LeaveValleyAt200Percent(*hui); }, "\\valley.map");
  Run(
      [&] {
        EXPECT_EQ(std::u16string(g.currentMapFilePath), u"\\town.map");
        EXPECT_EQ(g.mapView.scale.load(), 1.0f);
        EXPECT_EQ(g.mapView.scrollX.load(), 0);
        EXPECT_EQ(g.mapView.scrollY.load(), 0);
        // Not a property of the map: it comes back all the same.
        EXPECT_EQ(g.centreOnPosition.load(), 0);
        EXPECT_EQ(hui->WindowTitle(), u"Vellomap - town.map (100 %)");
      },
      "\\town.map");
  // The run kept what it showed.
  const std::optional<Session> kept = ReadSession();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->mapPath, u"\\town.map");
}

TEST_F(SessionTest, ALastMapThatIsGoneIsLeftOutSilently) {
  Run([&] { LeaveValleyAt200Percent(*hui); }, "\\valley.map");
  std::filesystem::remove(store.Path("valley.bmp"));
  Run([&] {
    EXPECT_EQ(g.mapLoaded.load(), 0);
    EXPECT_EQ(g.centreOnPosition.load(), 0);
    EXPECT_TRUE(hui->MessageBoxes().empty());
    EXPECT_EQ(hui->WindowTitle(), u"Vellomap - no map");
  });
}

// Each way a session file can be damaged: the start is the one of a store without it.
struct Damage {
  const char* legend;
  std::function<void(std::vector<uint8_t>&)> apply;
};

class DamagedSessionTest : public SessionTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSessionTest, IsIgnoredAndReplacedAtTheEnd) {
  Session last;
  last.mapPath = u"\\valley.map";
  last.scale = 0.5f;
  last.scrollX = 100;
  last.scrollY = 50;
  last.centreOnPosition = false;
  std::vector<uint8_t> bytes = EncodeSession(last);
  ASSERT_TRUE(DecodeSession(bytes).has_value());
  GetParam().apply(bytes);
  EXPECT_FALSE(DecodeSession(bytes).has_value());
  store.WriteBytes("Session.set", bytes);
  Run([&] {
    EXPECT_EQ(g.mapLoaded.load(), 0);
    EXPECT_EQ(g.centreOnPosition.load(), 1);
    EXPECT_TRUE(hui->MessageBoxes().empty());
  });
  // The end of the run wrote a whole one: no map, following the receiver.
  const std::optional<Session> kept = ReadSession();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, Session{});
}

// The checksum is made right again after a change, so that the value check is what refuses.
// The CRC-32 is computed here on its own, bit by bit, as zlib defines it.
void Resum(std::vector<uint8_t>& b) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < 228; ++i) {
    crc ^= b[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  b[228] = static_cast<uint8_t>(crc);
  b[229] = static_cast<uint8_t>(crc >> 8);
  b[230] = static_cast<uint8_t>(crc >> 16);
  b[231] = static_cast<uint8_t>(crc >> 24);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedSessionTest,
                         ::testing::Values(Damage{"empty",
                                                  [](std::vector<uint8_t>& b) { b.clear(); }},
                                           Damage{"cut short",
                                                  [](std::vector<uint8_t>& b) { b.resize(200); }},
                                           Damage{"one byte more",
                                                  [](std::vector<uint8_t>& b) { b.push_back(0); }},
                                           Damage{"another mark",
                                                  [](std::vector<uint8_t>& b) {
                                                    b[3] = '2';
                                                    Resum(b);
                                                  }},
                                           Damage{"a flipped bit",
                                                  [](std::vector<uint8_t>& b) { b[10] ^= 0x04; }},
                                           Damage{"a zoom that is no step",
                                                  [](std::vector<uint8_t>& b) {
                                                    b[204] = 0;
                                                    b[205] = 0;
                                                    b[206] = 0x40;
                                                    b[207] = 0x40;  // 3.0
                                                    Resum(b);
                                                  }},
                                           Damage{"a negative scroll",
                                                  [](std::vector<uint8_t>& b) {
                                                    b[211] = 0x80;
                                                    Resum(b);
                                                  }},
                                           Damage{"centre neither 0 nor 1",
                                                  [](std::vector<uint8_t>& b) {
                                                    b[216] = 2;
                                                    Resum(b);
                                                  }},
                                           Damage{"a target beyond the pole",
                                                  [](std::vector<uint8_t>& b) {
                                                    b[217] = 1;
                                                    b[220] = 0;
                                                    b[221] = 0;
                                                    b[222] = 0xC8;
                                                    b[223] = 0x42;  // 100.0 degrees
                                                    Resum(b);
                                                  }},
                                           Damage{"a position without a target",
                                                  [](std::vector<uint8_t>& b) {
                                                    b[223] = 0x42;
                                                    Resum(b);
                                                  }},
                                           Damage{"a path without its end",
                                                  [](std::vector<uint8_t>& b) {
                                                    for (size_t i = 4; i < 204; i += 2) b[i] = 'a';
                                                    Resum(b);
                                                  }}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           for (const char* c = info.param.legend; *c; ++c)
                             name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c
                                                                                         : '_');
                           return name;
                         });

TEST(SessionFile, ItsBytesAreLaidOutFieldByField) {
  Session s;
  s.mapPath = u"\\v.map";
  s.scale = 0.25f;
  s.scrollX = 0x01020304;
  s.scrollY = 7;
  s.centreOnPosition = true;
  const std::vector<uint8_t> b = EncodeSession(s);
  ASSERT_EQ(b.size(), 232u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VMS1");
  EXPECT_EQ(b[4], '\\');
  EXPECT_EQ(b[6], 'v');
  EXPECT_EQ(b[14], 'p');
  EXPECT_EQ(b[15], 0);
  EXPECT_EQ(b[16], 0);  // the terminator
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 204, b.begin() + 208)),
            (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3E}));  // 0.25f
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 208, b.begin() + 212)),
            (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(b[212], 7);
  EXPECT_EQ(b[216], 1);
  EXPECT_EQ(b[217], 0);
  EXPECT_EQ(DecodeSession(b), s);
  s.targetSet = true;
  s.targetLatitude = -2.5f;
  s.targetLongitude = 8.0f;
  const std::vector<uint8_t> t = EncodeSession(s);
  EXPECT_EQ(t[217], 1);
  EXPECT_EQ((std::vector<uint8_t>(t.begin() + 220, t.begin() + 228)),
            (std::vector<uint8_t>{0x00, 0x00, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x41}));
  EXPECT_EQ(DecodeSession(t), s);
}

// The title after every kind of map change: none yet, a definition, each zoom step, a bare
// picture, a definition that fails to open (the shown map stays, and its title).
TEST_F(SessionTest, TheTitleNamesTheMapAndTheZoomAfterEveryMapChange) {
  Run([&] {
    HeadlessUi& h = *hui;
    EXPECT_EQ(h.WindowTitle(), u"Vellomap - no map");
    auto typeInPicker = [&](const std::u16string& path) {
      h.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& u, DialogHandle d) {
        u.TypeText(d, IDC_LOAD_PATH, path);
        u.PressButton(d, IDC_LOAD_OK);
      });
    };
    typeInPicker(u"\\valley.map");
    h.Command(CMD_LOAD_MAP);
    EXPECT_EQ(h.WindowTitle(), u"Vellomap - valley.map (100 %)");
    const std::pair<int, const char16_t*> steps[] = {
        {CMD_ZOOM_200, u"Vellomap - valley.map (200 %)"},
        {CMD_ZOOM_400, u"Vellomap - valley.map (400 %)"},
        {CMD_ZOOM_50, u"Vellomap - valley.map (50 %)"},
        {CMD_ZOOM_25, u"Vellomap - valley.map (25 %)"},
        {CMD_ZOOM_100, u"Vellomap - valley.map (100 %)"}};
    for (const auto& [command, title] : steps) {
      h.Command(command);
      EXPECT_EQ(h.WindowTitle(), title);
    }
    typeInPicker(u"\\town.bmp");
    h.Command(CMD_NEW_MAP);
    EXPECT_EQ(h.WindowTitle(), u"Vellomap - town.bmp (100 %)");
    // Calibrated and written as a definition of its own: named by it.
    h.QueueDialogScript(DIALOG_CALIBRATION, [](HeadlessUi& u, DialogHandle d) {
      u.TypeText(d, IDC_CALIBRATION_MAP_PATH, u"\\town2.map");
      u.PressButton(d, IDC_CALIBRATION_OK);
    });
    h.Command(CMD_CALIBRATE_INFO);
    EXPECT_TRUE(store.Exists("town2.map"));
    EXPECT_EQ(h.WindowTitle(), u"Vellomap - town2.map (100 %)");
    typeInPicker(u"\\town.map");
    h.Command(CMD_LOAD_MAP);
    EXPECT_EQ(h.WindowTitle(), u"Vellomap - town.map (100 %)");
    h.QueueMessageBoxAnswer(IDOK);
    typeInPicker(u"\\nothing here.map");
    h.Command(CMD_LOAD_MAP);
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_EQ(h.WindowTitle(), u"Vellomap - town.map (100 %)");
  });
}

// The hint's lines as the last paint drew them.
std::vector<std::u16string> HintDrawn(HeadlessUi& h) {
  h.ClearDrawCalls();
  h.Paint();
  std::vector<std::u16string> lines;
  for (const DrawCall& call : h.DrawCalls())
    if (call.kind == DrawCall::Kind::DrawText) lines.push_back(call.text);
  return lines;
}

TEST_F(SessionTest, AFirstStartShowsHowToBeginUntilAMapIsShown) {
  Run([&] {
    HeadlessUi& h = *hui;
    ASSERT_TRUE(StartHintShown());
    const std::vector<std::u16string> drawn = HintDrawn(h);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), u"Welcome to Vellomap. To begin:");
    // Every line that fits the 240 x 268 map area, in order.
    const std::vector<std::u16string>& lines = StartHintLines();
    ASSERT_LE(drawn.size(), lines.size());
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], lines[i]);
    EXPECT_EQ(drawn.size(), lines.size()) << "7 lines of 16 pixels fit in 268";

    h.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& u, DialogHandle d) {
      u.TypeText(d, IDC_LOAD_PATH, u"\\valley.map");
      u.PressButton(d, IDC_LOAD_OK);
    });
    h.Command(CMD_LOAD_MAP);
    ASSERT_EQ(g.mapLoaded.load(), 1);
    EXPECT_TRUE(HintDrawn(h).empty());
    EXPECT_FALSE(StartHintShown());
  });
  // The next start has a session: no hint, even without a map.
  std::filesystem::remove(store.Path("valley.bmp"));
  Run([&] {
    EXPECT_FALSE(StartHintShown());
    EXPECT_TRUE(HintDrawn(*hui).empty());
  });
}

TEST_F(SessionTest, AStoreWithAListOfMapsShowsNoHint) {
  store.WriteBytes("Maps.dat", std::vector<uint8_t>(100, 0x41));
  Run([&] {
    EXPECT_FALSE(StartHintShown());
    EXPECT_TRUE(HintDrawn(*hui).empty());
  });
}

}  // namespace
}  // namespace vm
