// The map open and zoom sequences through the menu commands of the headless window: "Load
// MAP" of a definition, a missing definition, "New Map (BMP)", the zoom items keeping the
// centre, a resized window keeping the centre, the arrow keys, and the position mark.
#include "maps/map_open.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/cooperation.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "maps/calibration_dialogs.h"
#include "maps/map_definition.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "overlay/overlays.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"
#include "tests/platform/io_faults.h"

namespace vm::test {
namespace {

// The north-up map on a picture of about 600 by 500.
MapCalibration NorthUpSmall() { return NorthUpCalibration({50, 550, 300}, {50, 60, 450}); }

class MapOpenTest : public MapWindowTest {
 protected:
  MapOpenTest() { hui.CreateMenuBar(MENU_BAR_MAIN); }

  // The "Load File" dialog answers with `path` typed in.
  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  // A definition file `name` naming picture `picturePath`.
  std::u16string PutDefinition(const std::string& name, const std::u16string& picturePath,
                               const MapCalibration& calibration) {
    MapDefinition d;
    d.calibration = calibration;
    const std::u16string self = u"\\" + std::u16string(name.begin(), name.end());
    WideCopy(d.mapFilePath, PATH_UNITS, self);
    WideCopy(d.bitmapPath, PATH_UNITS, picturePath);
    std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, bytes.data());
    return Put(name, bytes);
  }

  // A picture opened with "New Map (BMP)" and scrolled; returns its model.
  TestPicture ShowNewPicture(int32_t width, int32_t height, int bitCount, int32_t scrollX,
                             int32_t scrollY) {
    TestPicture p = MakePicture(width, height, bitCount);
    TypeInPicker(Put("pic.bmp", EncodeBmp(p)));
    hui.Command(CMD_NEW_MAP);
    EXPECT_EQ(g.mapLoaded.load(), 1);
    g.mapView.scrollX.store(scrollX);
    g.mapView.scrollY.store(scrollY);
    ClampScroll();
    return p;
  }

  // The picture point at the centre of the map area.
  static std::pair<int32_t, int32_t> CentrePoint(int32_t areaWidth, int32_t areaHeight) {
    const float s = g.mapView.scale.load();
    return {
        static_cast<int32_t>(static_cast<float>(areaWidth / 2) * s) + g.mapView.scrollX.load(),
        static_cast<int32_t>(static_cast<float>(areaHeight / 2) * s) + g.mapView.scrollY.load()};
  }

  // The picture, except around the target cross at its window position, which must show
  // the cross's black centre.
  std::string CompareShownWithTarget(const TestPicture& p) {
    const float s = g.mapView.scale.load();
    const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
    const int32_t tx = g.targetPixel.x.load() - sx, ty = g.targetPixel.y.load() - sy;
    if (hui.Pixel(tx, ty) != TARGET_INNER_COLOUR) return "no target cross at its pixel";
    return CompareMapArea([&](int32_t x, int32_t y) {
      if (std::abs(x - tx) <= 12 && std::abs(y - ty) <= 12) return hui.Pixel(x, y);
      return ExpectedPixel(p, s, sx, sy, x, y);
    });
  }

  std::string CompareShown(const TestPicture& p) {
    const float s = g.mapView.scale.load();
    const int32_t sx = g.mapView.scrollX.load(), sy = g.mapView.scrollY.load();
    return CompareMapArea([&](int32_t x, int32_t y) { return ExpectedPixel(p, s, sx, sy, x, y); });
  }
};

TEST_F(MapOpenTest, LoadMapShowsThePictureAtTheTopLeftAt100PercentCalibrated) {
  const TestPicture picture = MakePicture(600, 500, 8);
  const std::u16string picturePath = Put("pic.bmp", EncodeBmp(picture));
  const MapCalibration calibration = NorthUpSmall();
  const std::u16string mapPath = PutDefinition("area.map", picturePath, calibration);
  g.mapView.scale.store(0.5f);  // left over from an earlier map
  g.mapView.scrollX.store(70);
  g.mapView.scrollY.store(90);
  g.targetSet.store(1);
  g.targetLongitude.store(14.02f);
  g.targetLatitude.store(49.99f);

  TypeInPicker(mapPath);
  hui.Command(CMD_LOAD_MAP);

  EXPECT_EQ(hui.FileDialogsAsked().size(), 0u) << "the typed path needs no browsing";
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_EQ(g.mapView.scrollY.load(), 0);
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, mapPath));
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, picturePath));
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[1], 550);
  // The first render already shows the target where it belongs on this map.
  EXPECT_EQ(CompareShownWithTarget(picture), "");
  EXPECT_EQ(hui.MenuEnabled(CMD_WAY_START), true) << "the menus know the map is calibrated";
  EXPECT_EQ(hui.MenuChecked(CMD_ZOOM_100), true);

  // The target is placed on the new map by the trilateration.
  int32_t x = 0, y = 0;
  PositionToPixel(calibration, 14.02f, 49.99f, x, y);
  ASSERT_GE(x, 0);
  ASSERT_LE(x, 600);
  EXPECT_EQ(g.targetPixel.x.load(), x);
  EXPECT_EQ(g.targetPixel.y.load(), y);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

TEST_F(MapOpenTest, ATargetOffThePictureIsProjected) {
  const TestPicture picture = MakePicture(600, 500, 4);
  const MapCalibration calibration = NorthUpSmall();
  const std::u16string mapPath =
      PutDefinition("area.map", Put("pic.bmp", EncodeBmp(picture)), calibration);
  g.targetSet.store(1);
  g.targetLongitude.store(14.3f);  // some 2 km east of the picture's right edge
  g.targetLatitude.store(49.99f);
  WideCopy(g.currentBitmapPath, PATH_UNITS, mapPath);
  OpenMapDefinition();

  ASSERT_EQ(g.mapCalibrated.load(), 1);
  int32_t x = 0, y = 0;
  PositionToPixel(calibration, 14.3f, 49.99f, x, y);
  ASSERT_GT(x, 600) << "the trilateration puts it beyond the right edge";
  ProjectOffPicture(calibration, 14.3f, 49.99f, x, y);
  EXPECT_EQ(g.targetPixel.x.load(), x);
  EXPECT_EQ(g.targetPixel.y.load(), y);
  EXPECT_GT(x, 2500);
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// Exactly one box titled "Load error" was shown, with `text` and `flags` (a missing file has
// the error icon; a refused picture only its OK button, as every picture refusal).
::testing::AssertionResult OneLoadError(const std::vector<MessageBoxRecord>& boxes,
                                        const std::u16string& text,
                                        uint32_t flags = MB_OK | MB_ICONERROR) {
  if (boxes.size() != 1) return ::testing::AssertionFailure() << boxes.size() << " boxes";
  if (boxes[0].text != text || boxes[0].caption != u"Load error" || boxes[0].flags != flags)
    return ::testing::AssertionFailure() << "box \"" << WideToUtf8(boxes[0].text) << "\" titled \""
                                         << WideToUtf8(boxes[0].caption) << "\"";
  return ::testing::AssertionSuccess();
}

TEST_F(MapOpenTest, AMissingDefinitionKeepsTheMapShownAndSaysSo) {
  const TestPicture picture = MakePicture(600, 500, 8);
  const std::u16string mapPath =
      PutDefinition("area.map", Put("pic.bmp", EncodeBmp(picture)), NorthUpSmall());
  TypeInPicker(mapPath);
  hui.Command(CMD_LOAD_MAP);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  TypeInPicker(u"\\nowhere.map");
  hui.Command(CMD_LOAD_MAP);
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_TRUE(OneLoadError(hui.MessageBoxes(), u"File does not exist !!!"));
  EXPECT_TRUE(WideEquals(g.mapDefinition.bitmapPath, u"\\pic.bmp"));
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\pic.bmp"));
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, mapPath));
  EXPECT_EQ(hui.MenuEnabled(CMD_WAY_START), true);
  EXPECT_EQ(CompareShown(picture), "");
}

// The program's own choice of a map (the best-map switch) says nothing about a file that is
// gone, neither a definition nor the picture it names, and keeps the map shown.
TEST_F(MapOpenTest, AnAutomaticOpenOfAMissingFileIsSilent) {
  const std::u16string gonePicture = PutDefinition("gone.map", u"\\gone.bmp", NorthUpSmall());
  for (const std::u16string& mapPath : {std::u16string(u"\\nowhere.map"), gonePicture}) {
    SCOPED_TRACE(WideToUtf8(mapPath));
    ShowNewPicture(300, 300, 8, 0, 0);
    WideCopy(g.currentBitmapPath, PATH_UNITS, mapPath);
    OpenMapDefinition(MapRequest::Automatic);
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_TRUE((OpenPicturePath() == u"\\pic.bmp"));
    EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\pic.bmp"));
    EXPECT_TRUE(hui.MessageBoxes().empty());
  }
}

// A file the user named and that is not there: the picture of "New Map (BMP)", the
// definition of "Load MAP" and the picture that definition names. Said once, and the picture
// shown stays.
TEST_F(MapOpenTest, AMissingFileTheUserNamedIsReported) {
  const std::u16string gonePicture = PutDefinition("gone.map", u"\\gone.bmp", NorthUpSmall());
  struct Case {
    const char* legend;
    int command;
    std::u16string typed;
    std::u16string said;
  } cases[] = {{"New Map (BMP)", CMD_NEW_MAP, u"\\nothing.bmp", u"File does not exist !!!"},
               {"Load MAP", CMD_LOAD_MAP, u"\\nothing.map", u"File does not exist !!!"},
               {"Load MAP, picture gone", CMD_LOAD_MAP, gonePicture,
                u"Picture \\gone.bmp of \\gone.map does not exist"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ShowNewPicture(300, 300, 8, 0, 0);
    hui.ClearMessageBoxes();
    TypeInPicker(c.typed);
    hui.Command(c.command);
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_TRUE((OpenPicturePath() == u"\\pic.bmp"));
    EXPECT_TRUE(OneLoadError(hui.MessageBoxes(), c.said));
  }
}

// A file the user named that is there but does not open says what is wrong with it, naming
// it: no permission (the open fails with EACCES), a folder of that name, an empty definition.
// The map shown stays, and the program's own choice of the same files says nothing.
TEST_F(MapOpenTest, AFileThatDoesNotOpenIsNamedWithWhatIsWrong) {
  const TestPicture other = MakePicture(200, 100, 8);
  const std::u16string otherPicture = Put("other.bmp", EncodeBmp(other));
  const std::u16string otherMap = PutDefinition("other.map", otherPicture, NorthUpSmall());
  const std::u16string emptyMap = Put("empty.map", {});
  std::filesystem::create_directory(store.Path("folder.map"));
  std::filesystem::create_directory(store.Path("folder.bmp"));
  struct Case {
    const char* legend;
    int command;
    std::u16string typed;
    std::string unreadable;  // the store file whose opens fail with EACCES; empty: none
    std::u16string said;
  } cases[] = {
      {"Load MAP, definition unreadable", CMD_LOAD_MAP, otherMap, "other.map",
       u"Cannot read \\other.map: Permission denied"},
      {"Load MAP, picture unreadable", CMD_LOAD_MAP, otherMap, "other.bmp",
       u"Cannot read \\other.bmp: Permission denied"},
      {"New Map (BMP), picture unreadable", CMD_NEW_MAP, otherPicture, "other.bmp",
       u"Cannot read \\other.bmp: Permission denied"},
      {"Load MAP of a folder", CMD_LOAD_MAP, u"\\folder.map", "", u"\\folder.map is a folder"},
      {"New Map (BMP) of a folder", CMD_NEW_MAP, u"\\folder.bmp", "", u"\\folder.bmp is a folder"},
      {"Load MAP of an empty definition", CMD_LOAD_MAP, emptyMap, "", u"\\empty.map is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const TestPicture picture = ShowNewPicture(300, 300, 8, 0, 0);
    hui.ClearMessageBoxes();
    std::optional<FailingOpens> refused;
    if (!c.unreadable.empty()) refused.emplace(store.Path(c.unreadable), EACCES);
    TypeInPicker(c.typed);
    hui.Command(c.command);
    EXPECT_TRUE(OneLoadError(hui.MessageBoxes(), c.said));
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_TRUE((OpenPicturePath() == u"\\pic.bmp"));
    EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\pic.bmp"));
    EXPECT_EQ(g.mapCalibrated.load(), 0);
    hui.Paint();
    EXPECT_EQ(CompareShown(picture), "");

    if (c.command != CMD_LOAD_MAP) continue;
    hui.ClearMessageBoxes();
    WideCopy(g.currentBitmapPath, PATH_UNITS, c.typed);
    OpenMapDefinition(MapRequest::Automatic);
    EXPECT_TRUE(hui.MessageBoxes().empty()) << "the automatic choice spoke";
    EXPECT_TRUE((OpenPicturePath() == u"\\pic.bmp"));
  }
}

TEST_F(MapOpenTest, NewMapOfAFileThatIsNoBmpSaysSoAndOpensNothing) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png.resize(5000, 0x42);
  TypeInPicker(Put("photo.bmp", png));
  hui.Command(CMD_NEW_MAP);
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_FALSE(MapPictureOpen());
  EXPECT_TRUE(OneLoadError(hui.MessageBoxes(), u"Not a BMP picture", MB_OK));
}

// A definition whose picture path is empty names no picture: the map open keeps its picture,
// its own reference points, its paths and its view, and the next zoom reopens its picture.
TEST_F(MapOpenTest, ADefinitionWithoutAPictureKeepsTheOpenMapWhole) {
  const TestPicture picture = MakePicture(900, 800, 8);
  const std::u16string picturePath = Put("pic.bmp", EncodeBmp(picture));
  const MapCalibration own = NorthUpSmall();
  const std::u16string mapPath = PutDefinition("area.map", picturePath, own);
  MapCalibration other = own;
  other.pixelX[0] = 777;
  const std::u16string noPicture = PutDefinition("none.map", u"", other);

  TypeInPicker(mapPath);
  hui.Command(CMD_LOAD_MAP);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  g.mapView.scrollX.store(100);
  g.mapView.scrollY.store(60);
  ClampScroll();
  const MapDefinition before = g.mapDefinition;

  TypeInPicker(noPicture);
  hui.Command(CMD_LOAD_MAP);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], own.pixelX[0]);
  EXPECT_EQ(
      std::memcmp(&g.mapDefinition.calibration, &before.calibration, sizeof before.calibration), 0);
  EXPECT_TRUE(WideEquals(g.mapDefinition.bitmapPath, picturePath));
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, picturePath));
  EXPECT_TRUE(WideEquals(g.currentMapFilePath, mapPath));
  EXPECT_EQ(g.mapView.scrollX.load(), 100);
  EXPECT_EQ(g.mapView.scrollY.load(), 60);

  hui.Command(CMD_ZOOM_200);
  ASSERT_EQ(g.mapLoaded.load(), 1) << "the zoom reopened the picture";
  EXPECT_EQ(g.mapView.scale.load(), 0.5f);
  EXPECT_EQ(OpenPictureSize(), (PixelSize{900, 800}));
  EXPECT_EQ(CompareShown(picture), "");
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], own.pixelX[0]);
}

TEST_F(MapOpenTest, ADefinitionWithoutAPictureOpensNothingWhenNoMapIsOpen) {
  const std::u16string noPicture = PutDefinition("none.map", u"", NorthUpSmall());
  TypeInPicker(noPicture);
  hui.Command(CMD_LOAD_MAP);
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  EXPECT_FALSE(MapPictureOpen());
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], 0) << "no reference points without a picture";
  EXPECT_EQ(g.currentMapFilePath[0], 0);
}

// An open that ends without a new map keeps the picture shown on the screen, at its scroll,
// also after a repaint and after a dialog was drawn over it.
struct GhostCase {
  const char* legend;
  int command;
  std::u16string typed;  // empty: the Load File dialog is closed
};

class NoGhost : public MapOpenTest, public ::testing::WithParamInterface<GhostCase> {};

TEST_P(NoGhost, TheMapShownStaysOnTheScreen) {
  const GhostCase& c = GetParam();
  const TestPicture picture = ShowNewPicture(600, 500, 8, 70, 40);
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    ASSERT_TRUE(view);
    ReadVisibleRows();
  }
  hui.Paint();
  ASSERT_EQ(CompareShown(picture), "");
  if (!c.typed.empty()) TypeInPicker(c.typed);
  hui.Command(c.command);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapView.scrollX.load(), 70);
  EXPECT_EQ(g.mapView.scrollY.load(), 40);
  hui.Paint();
  EXPECT_EQ(CompareShown(picture), "") << "after the repaint over the chooser";
  // A dialog drawn over the map area, then the repaint of the window under it.
  ui().GetDC()->FillRect(Rect{20, 20, 200, 150}, 0x123456);
  hui.Paint();
  EXPECT_EQ(CompareShown(picture), "") << "after a dialog";
}

const GhostCase kGhostCases[] = {
    {"New Map (BMP) cancelled", CMD_NEW_MAP, u""},
    {"New Map (BMP) of a missing picture", CMD_NEW_MAP, u"\\nothing.bmp"},
    {"New Map (BMP) of a typed path too long", CMD_NEW_MAP, std::u16string(120, u'a')},
    {"Load MAP cancelled", CMD_LOAD_MAP, u""},
    {"Load MAP of a missing definition", CMD_LOAD_MAP, u"\\nothing.map"},
    {"Load MAP of a typed path too long", CMD_LOAD_MAP, std::u16string(120, u'a')},
};
INSTANTIATE_TEST_SUITE_P(FailedOpens, NoGhost, ::testing::ValuesIn(kGhostCases),
                         [](const ::testing::TestParamInfo<GhostCase>& info) {
                           std::string n = info.param.legend;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A zoom whose reopen fails closes the picture: the repaint clears what it left.
TEST_F(MapOpenTest, AFailedZoomLeavesNoPictureAfterTheRepaint) {
  ShowNewPicture(400, 300, 8, 0, 0);
  ASSERT_TRUE(std::filesystem::remove(store.Path("pic.bmp")));
  hui.Command(CMD_ZOOM_200);
  ASSERT_EQ(g.mapLoaded.load(), 0);
  hui.PumpMessages();
  EXPECT_EQ(CompareMapArea([](int32_t, int32_t) { return WINDOW_BACKGROUND; }), "");
}

TEST_F(MapOpenTest, ADefinitionWhosePictureIsRefusedShowsNoMap) {
  std::vector<uint8_t> bytes = EncodeBmp(MakePicture(64, 40, 8));
  PutLeU16(&bytes[28], 24);
  const std::u16string mapPath = PutDefinition("area.map", Put("pic.bmp", bytes), NorthUpSmall());
  g.targetSet.store(1);
  g.targetPixel.x.store(-7);
  WideCopy(g.currentBitmapPath, PATH_UNITS, mapPath);
  OpenMapDefinition();
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].text, u"Picture must be 256 or 16 colors");
  EXPECT_EQ(g.targetPixel.x.load(), -7) << "no map to place the target on";
}

TEST_F(MapOpenTest, NewMapOpensUncalibratedWithoutTarget) {
  g.mapCalibrated.store(1);
  g.targetSet.store(1);
  g.mapDefinition.calibration.pixelX[0] = 9;
  WideCopy(g.mapDefinition.mapFilePath, PATH_UNITS, u"\\old.map");
  g.mapView.scale.store(2.0f);
  g.mapView.scrollX.store(40);
  const TestPicture picture = ShowNewPicture(500, 400, 4, 0, 0);
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  EXPECT_EQ(g.targetSet.load(), 0);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[0], 0);
  EXPECT_EQ(g.mapDefinition.mapFilePath[0], 0);
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\pic.bmp"));
  EXPECT_EQ(CompareShown(picture), "");
  EXPECT_EQ(hui.DialogsOpened(), std::vector<int>{DIALOG_LOAD_FILE});
}

TEST_F(MapOpenTest, NewMapCancelledKeepsTheMapShown) {
  const TestPicture picture = ShowNewPicture(300, 300, 8, 0, 0);
  hui.Command(CMD_NEW_MAP);  // no script: the Load File dialog is closed
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_TRUE((OpenPicturePath() == u"\\pic.bmp"));
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\pic.bmp"));
  EXPECT_EQ(CompareShown(picture), "");
}

// Zoom changes between the scales at which the view's width needs no rounding keep the
// picture point at the centre of the map area within one pixel.
struct ZoomStep {
  int fromItem, toItem;
};
const ZoomStep kZoomSteps[] = {
    {CMD_ZOOM_100, CMD_ZOOM_200}, {CMD_ZOOM_200, CMD_ZOOM_100}, {CMD_ZOOM_100, CMD_ZOOM_50},
    {CMD_ZOOM_50, CMD_ZOOM_25},   {CMD_ZOOM_25, CMD_ZOOM_200},  {CMD_ZOOM_200, CMD_ZOOM_50},
};

class ZoomSteps : public MapOpenTest, public ::testing::WithParamInterface<ZoomStep> {};

TEST_P(ZoomSteps, KeepTheCentreWithinOnePixel) {
  const ZoomStep step = GetParam();
  const TestPicture picture = ShowNewPicture(3000, 2500, 8, 0, 0);
  hui.Command(step.fromItem);
  g.mapView.scrollX.store(1100);
  g.mapView.scrollY.store(900);
  ClampScroll();
  const auto [cx, cy] = CentrePoint(WINDOW_WIDTH, MAP_HEIGHT);
  hui.Command(step.toItem);
  const auto [nx, ny] = CentrePoint(WINDOW_WIDTH, MAP_HEIGHT);
  EXPECT_LE(std::abs(nx - cx), 1);
  EXPECT_LE(std::abs(ny - cy), 1);
  EXPECT_EQ(hui.MenuChecked(step.toItem), true);
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);
  EXPECT_EQ(CompareShown(picture), "");
}

INSTANTIATE_TEST_SUITE_P(Items, ZoomSteps, ::testing::ValuesIn(kZoomSteps));

TEST_F(MapOpenTest, ZoomAtThePicturesEdgeIsHeldInside) {
  const TestPicture picture = ShowNewPicture(400, 300, 8, 160, 32);
  ASSERT_EQ(g.mapView.scrollX.load(), 160);
  hui.Command(CMD_ZOOM_50);  // a 480 x 536 view: wider and higher than the picture
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_EQ(g.mapView.scrollY.load(), 0);
  EXPECT_EQ(CompareShown(picture), "");
}

TEST_F(MapOpenTest, AZoomWhoseReopenFailsLeavesNoMapAndFreesTheLock) {
  ShowNewPicture(400, 300, 8, 0, 0);
  ASSERT_TRUE(std::filesystem::remove(store.Path("pic.bmp")));
  hui.Command(CMD_ZOOM_200);
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_FALSE(MapPictureOpen());
  EXPECT_EQ(g.viewBusy.load(), 0);
  EXPECT_EQ(g.workerPaused.load(), 0);
  hui.Command(CMD_ZOOM_100);  // without a map the zoom items do nothing
  EXPECT_EQ(g.mapView.scale.load(), 0.5f);
}

TEST_F(MapOpenTest, ZoomDoesNothingWhileAnotherOwnerKeepsTheView) {
  ShowNewPicture(2000, 2000, 8, 500, 500);
  g.viewBusy.store(1);
  g.tickerStop.store(1);  // the wait for the view gives up at once
  ZoomCommand(0.5f);
  EXPECT_EQ(ViewBitmapSize(), (PixelSize{240, 268})) << "the view was not rebuilt";
  EXPECT_EQ(g.mapView.scrollX.load(), 500);
  EXPECT_EQ(g.viewBusy.load(), 1);
  // The zoom is lost as a whole: the scale stays the one the view bitmap was built for, so
  // that the overlays and the taps keep converting with the scale the picture is shown at.
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
  g.viewBusy.store(0);
}

TEST_F(MapOpenTest, RecentreIgnoresAnUnchangedScale) {
  ShowNewPicture(2000, 2000, 8, 500, 500);
  RecentreForScale(1.0f, 1.0f);
  RecentreForScale(1.004f, 1.0f);  // the same to the hundredth
  EXPECT_EQ(g.mapView.scrollX.load(), 500);
  RecentreForScale(0.5f, 1.0f);
  EXPECT_EQ(g.mapView.scrollX.load(), 560);  // + 240 / 2 - 240 * 0.5 / 2
  EXPECT_EQ(g.mapView.scrollY.load(), 567);  // + 268 / 2 - 268 * 0.5 / 2
}

TEST_F(MapOpenTest, AResizedWindowKeepsTheCentre) {
  const TestPicture picture = ShowNewPicture(3000, 2500, 4, 1000, 800);
  const auto [cx, cy] = CentrePoint(WINDOW_WIDTH, MAP_HEIGHT);
  hui.Resize(320, 400);
  EXPECT_EQ(ViewBitmapSize(), (PixelSize{320, 374}));
  const auto [nx, ny] = CentrePoint(320, 374);
  EXPECT_LE(std::abs(nx - cx), 1);
  EXPECT_LE(std::abs(ny - cy), 1);
  // The whole new map area shows the picture.
  for (int32_t y = 0; y < 374; y += 7)
    for (int32_t x = 0; x < 320; x += 7) {
      const int32_t px = (g.mapView.scrollX.load() / 2 * 2) + x;
      ASSERT_EQ(hui.Pixel(x, y), PaletteColour(picture.At(px, g.mapView.scrollY.load() + y)))
          << x << ", " << y;
    }
}

TEST_F(MapOpenTest, AResizeWithoutAMapOrToNothingChangesNothing) {
  hui.Resize(320, 400);
  EXPECT_FALSE(MapPictureOpen());
  ShowNewPicture(3000, 2500, 8, 1000, 800);
  ASSERT_EQ(ViewBitmapSize(), (PixelSize{320, 374}));
  hui.Resize(320, 20);  // the menu bar takes the whole height
  EXPECT_EQ(ViewBitmapSize(), (PixelSize{320, 374}));
  EXPECT_EQ(g.mapView.scrollX.load(), 1000);
  EXPECT_EQ(g.mapLoaded.load(), 1);
}

// The whole round of a user: "New Map (BMP)", the Calibration dialog, "Load MAP" of the
// definition written there, a zoom, the arrow keys, and "Show Point".
TEST_F(MapOpenTest, OpenCalibrateReopenZoomScrollAndShowThePoints) {
  const TestPicture picture = ShowNewPicture(900, 800, 8, 0, 0);
  ASSERT_EQ(g.mapCalibrated.load(), 0);

  // Reference points typed in: pixels, whole degrees and minutes, east and north.
  struct Typed {
    const char16_t *x, *y, *lonMinutes, *latMinutes;
  };
  const Typed typed[3] = {{u"50", u"50", u"0.3", u"59.8"},
                          {u"850", u"60", u"5.1", u"59.7"},
                          {u"400", u"750", u"2.4", u"57.1"}};
  hui.QueueDialogScript(DIALOG_CALIBRATION, [&](HeadlessUi& h, DialogHandle dialog) {
    h.TypeText(dialog, IDC_CALIBRATION_MAP_PATH, u"\\area.map");
    for (int k = 0; k < 3; ++k) {
      const CalibrationPointControls& c = CALIBRATION_POINT_CONTROLS[k];
      h.TypeText(dialog, c.pixelX, typed[k].x);
      h.TypeText(dialog, c.pixelY, typed[k].y);
      h.TypeText(dialog, c.longitudeDegrees, u"14");
      h.TypeText(dialog, c.longitudeMinutes, typed[k].lonMinutes);
      h.TypeText(dialog, c.latitudeDegrees, u"49");
      h.TypeText(dialog, c.latitudeMinutes, typed[k].latMinutes);
    }
    h.PressButton(dialog, IDC_CALIBRATION_OK);
  });
  hui.Command(CMD_CALIBRATE_INFO);
  ASSERT_TRUE(store.Exists("area.map"));
  EXPECT_EQ(g.mapCalibrated.load(), 1);

  CloseMapPicture();  // as after a restart
  TypeInPicker(u"\\area.map");
  hui.Command(CMD_LOAD_MAP);
  ASSERT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(g.mapDefinition.calibration.pixelX[1], 850);
  EXPECT_TRUE(WideEquals(g.currentBitmapPath, u"\\pic.bmp"));
  EXPECT_EQ(CompareShown(picture), "");

  hui.Command(CMD_ZOOM_200);  // the centre stays: the view scrolls to (60, 67)
  for (uintptr_t key : {VK_LEFT, VK_LEFT, VK_UP, VK_UP, VK_RIGHT, VK_DOWN}) hui.Key(key);
  EXPECT_EQ(g.mapView.scrollX.load(), 50);
  EXPECT_EQ(g.mapView.scrollY.load(), 50);
  EXPECT_EQ(CompareShown(picture), "");

  hui.Command(CMD_SHOW_POINT);
  hui.PumpMessages();  // the repaint it asked for
  // Point 1 (50, 50) at 200% with scroll (50, 50) is at the window's top left, point 3
  // (400, 750) far below; point 2 (850, 60) at window (1600, 20), off to the right. The
  // ring of radius 14 of point 1 crosses the map area at (14, 0) and (0, 14).
  EXPECT_EQ(hui.Pixel(13, 0), CALIBRATION_MARK_COLOUR);
  EXPECT_EQ(hui.Pixel(0, 13), CALIBRATION_MARK_COLOUR);
  EXPECT_EQ(hui.MenuChecked(CMD_SHOW_POINT), true);
}

// The arrow keys move the view by 50 picture pixels at any zoom and stop at the edges.
TEST_F(MapOpenTest, ArrowKeysScrollBy50PicturePixels) {
  const TestPicture picture = ShowNewPicture(800, 700, 8, 100, 100);
  hui.Command(CMD_ZOOM_200);
  const int32_t x0 = g.mapView.scrollX.load(), y0 = g.mapView.scrollY.load();
  hui.Key(VK_RIGHT);
  EXPECT_EQ(g.mapView.scrollX.load(), x0 + 50);
  hui.Key(VK_DOWN);
  EXPECT_EQ(g.mapView.scrollY.load(), y0 + 50);
  hui.Key(VK_LEFT);
  hui.Key(VK_UP);
  EXPECT_EQ(g.mapView.scrollX.load(), x0);
  EXPECT_EQ(g.mapView.scrollY.load(), y0);
  EXPECT_EQ(CompareShown(picture), "");
  for (int i = 0; i < 20; ++i) hui.Key(VK_RIGHT);
  EXPECT_EQ(g.mapView.scrollX.load(), 800 - 120);
  for (int i = 0; i < 20; ++i) hui.Key(VK_UP);
  EXPECT_EQ(g.mapView.scrollY.load(), 0);
  EXPECT_EQ(CompareShown(picture), "");
  hui.ClearDrawCalls();
  hui.Key(0x41);  // another key
  EXPECT_TRUE(hui.DrawCalls().empty());
}

// While a pick mode owns the view (it waits for its tap, lending the lock only to renders),
// an arrow key could not read the rows: it leaves the scroll alone, so that the picture shown
// and the scroll the tap is converted with stay the same.
TEST_F(MapOpenTest, ArrowKeysLeaveTheViewAloneWhileAModeOwnsIt) {
  const TestPicture picture = ShowNewPicture(800, 700, 8, 100, 100);
  ASSERT_EQ(ReadVisibleRows(), 1);
  g.viewBusy.store(1);  // "Set Target", say
  hui.Key(VK_RIGHT);
  hui.Key(VK_DOWN);
  EXPECT_EQ(g.mapView.scrollX.load(), 100);
  EXPECT_EQ(g.mapView.scrollY.load(), 100);
  // The mode's render under the moving stylus.
  g.viewBusy.store(0);
  RenderMapView();
  g.viewBusy.store(1);
  EXPECT_EQ(CompareShown(picture), "");
  g.viewBusy.store(0);
}

TEST_F(MapOpenTest, ArrowKeysWithoutAMapDoNothing) {
  hui.Key(VK_RIGHT);
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_TRUE(hui.DrawCalls().empty());
}

// The overlays over the stretched picture, in their order; on an uncalibrated map none: the
// pixels of the way, the track, the waypoints and the target belong to another map there.
TEST_F(MapOpenTest, OverlaysAreDrawnAfterThePictureInOrder) {
  ShowNewPicture(400, 400, 8, 0, 0);
  g.wayVertices = {{10, 10, 0, 0}, {60, 60, 0, 0}};
  g.wayCount.store(2);
  g.trackPixels = {{20, 30}, {80, 30}};
  g.trackCount.store(2);
  Waypoint w;
  w.x = 100;
  w.y = 100;
  g.waypoints = {w};
  g.waypointCount.store(1);
  g.showWay.store(1);
  g.showTrack.store(1);
  g.showWaypoints.store(1);
  g.showCalibrationPoints.store(1);
  g.targetSet.store(1);
  g.targetPixel.x.store(150);
  g.targetPixel.y.store(150);

  auto firstIndexOf = [&](Colour colour, int width) {
    const std::vector<DrawCall> calls = hui.DrawCalls();
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].colour == colour && calls[i].width == width &&
          calls[i].kind != DrawCall::Kind::StretchBitmap)
        return static_cast<int>(i);
    return -1;
  };
  for (int calibrated : {0, 1}) {
    g.mapCalibrated.store(calibrated);
    hui.ClearDrawCalls();
    RenderMapView();
    ASSERT_FALSE(hui.DrawCalls().empty());
    EXPECT_EQ(hui.DrawCalls()[0].kind, DrawCall::Kind::StretchBitmap);
    const int way = firstIndexOf(WAY_INNER_COLOUR, 2);
    const int track = firstIndexOf(TRACK_COLOUR, 3);
    const int waypoint = firstIndexOf(WAYPOINT_CROSS_COLOUR, 3);
    const int reference = firstIndexOf(CALIBRATION_MARK_COLOUR, 3);
    const int target = firstIndexOf(TARGET_OUTER_COLOUR, 5);
    if (calibrated) {
      EXPECT_GT(way, 0);
      EXPECT_GT(track, way);
      EXPECT_GT(waypoint, track);
      EXPECT_GT(reference, waypoint);
      EXPECT_GT(target, reference);
    } else {
      EXPECT_EQ(hui.DrawCalls().size(), 1u) << "the picture only";
      EXPECT_EQ(way, -1);
      EXPECT_EQ(track, -1);
      EXPECT_EQ(waypoint, -1);
      EXPECT_EQ(reference, -1);
      EXPECT_EQ(target, -1);
    }
  }
  EXPECT_EQ(g.viewBusy.load(), 0);
}

// At 2.5 picture pixels per window pixel, picture x 9 is window x 3.6: the reference point
// is marked at 4, the target at 3.
TEST_F(MapOpenTest, ReferencePointsRoundAndTheTargetTruncates) {
  ShowNewPicture(400, 400, 8, 0, 0);
  ChangeScale(TakeView(ViewOwner::UserCommand), 2.5f);
  ASSERT_EQ(g.mapView.scrollX.load(), 0);
  g.mapCalibrated.store(1);
  g.showCalibrationPoints.store(1);
  g.mapDefinition.calibration.pixelX[0] = 9;
  g.mapDefinition.calibration.pixelY[0] = 9;
  g.targetSet.store(1);
  g.targetPixel.x.store(9);
  g.targetPixel.y.store(9);
  hui.ClearDrawCalls();
  RenderMapView();
  bool sawMark = false, sawTarget = false;
  for (const DrawCall& c : hui.DrawCalls()) {
    if (c.kind == DrawCall::Kind::Ellipse && c.colour == CALIBRATION_MARK_COLOUR && c.width == 3 &&
        c.rect.left == 4 - 14 && c.rect.top == 4 - 14) {
      sawMark = true;
    }
    if (c.kind == DrawCall::Kind::Polyline && c.colour == TARGET_OUTER_COLOUR && c.y1 == c.y2) {
      EXPECT_EQ(c.x1, 3 - 10);
      EXPECT_EQ(c.y1, 3);
      sawTarget = true;
    }
  }
  EXPECT_TRUE(sawMark);
  EXPECT_TRUE(sawTarget);
}

// The position worker's mark: centred on the window with "Center my position", the inner
// colour by the blink phase, the line to the target.
TEST_F(MapOpenTest, PositionMarkCentresTheViewAndDrawsTheCross) {
  const TestPicture picture = ShowNewPicture(1000, 1000, 8, 0, 0);
  g.centreOnPosition.store(1);
  g.targetSet.store(1);
  g.targetPixel.x.store(450);
  g.targetPixel.y.store(400);
  hui.ClearDrawCalls();
  DrawPositionMark(1, 500, 600);
  EXPECT_EQ(g.mapView.scrollX.load(), 500 - 120);
  EXPECT_EQ(g.mapView.scrollY.load(), 600 - 134);
  const int32_t X = 120 - 1, Y = 134 - 1;
  EXPECT_EQ(hui.Pixel(X, Y), POSITION_INNER_BLINK_COLOUR);
  EXPECT_EQ(hui.Pixel(X + 11, Y), POSITION_OUTER_COLOUR);  // beyond the inner line's cap
  EXPECT_EQ(hui.Pixel(X, Y - 11), POSITION_OUTER_COLOUR);
  EXPECT_EQ(hui.Pixel(X + 20, Y + 20), PaletteColour(picture.At(500 + 20 - 1, 600 + 20 - 1)));
  bool sawLine = false;
  for (const DrawCall& c : hui.DrawCalls())
    if (c.kind == DrawCall::Kind::Polyline && c.colour == POSITION_TARGET_LINE_COLOUR) {
      EXPECT_EQ(c.x1, X);
      EXPECT_EQ(c.y1, Y);
      EXPECT_EQ(c.x2, 450 - 380);
      EXPECT_EQ(c.y2, 400 - 466);
      EXPECT_EQ(c.width, 3);
      sawLine = true;
    }
  EXPECT_TRUE(sawLine);

  DrawPositionMark(0, 500, 600);
  EXPECT_EQ(hui.Pixel(X, Y), POSITION_INNER_COLOUR);
}

TEST_F(MapOpenTest, PositionMarkAtThePicturesEdgeStaysOnThePosition) {
  ShowNewPicture(1000, 1000, 8, 0, 0);
  g.centreOnPosition.store(1);
  DrawPositionMark(1, 30, 990);
  EXPECT_EQ(g.mapView.scrollX.load(), 0);
  EXPECT_EQ(g.mapView.scrollY.load(), 1000 - 268);
  EXPECT_EQ(hui.Pixel(30 - 1, 990 - 732 - 1), POSITION_INNER_BLINK_COLOUR);
}

TEST_F(MapOpenTest, PositionMarkDrawsNothingWhileTheViewIsBusyOrNoMapIsShown) {
  ShowNewPicture(1000, 1000, 8, 10, 10);
  g.centreOnPosition.store(1);
  g.viewBusy.store(1);
  hui.ClearDrawCalls();
  DrawPositionMark(1, 500, 500);
  EXPECT_TRUE(hui.DrawCalls().empty());
  EXPECT_EQ(g.mapView.scrollX.load(), 10);
  g.viewBusy.store(0);
  g.mapLoaded.store(0);
  DrawPositionMark(1, 500, 500);
  EXPECT_TRUE(hui.DrawCalls().empty());
  EXPECT_EQ(g.mapView.scrollX.load(), 10);
}

// A position pixel at the ends of the 32-bit range (a fix far off the map): the centring and
// the cross are computed without overflow, and the clamp holds the view on the picture.
TEST_F(MapOpenTest, PositionMarkAtTheEndsOfTheRangeDoesNotOverflow) {
  ShowNewPicture(1000, 1000, 8, 0, 0);
  g.mapCalibrated.store(1);  // the target's cross is drawn on a calibrated map only
  g.centreOnPosition.store(1);
  g.targetSet.store(1);
  g.targetPixel.x.store(INT32_MIN);
  g.targetPixel.y.store(INT32_MAX);
  struct Case {
    int32_t at;
    int32_t scroll;
  } cases[] = {{INT32_MIN, 0}, {INT32_MAX, 1000 - 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.at);
    hui.ClearDrawCalls();
    DrawPositionMark(1, c.at, c.at);
    EXPECT_EQ(g.mapView.scrollX.load(), c.scroll);
    int crossLines = 0;
    for (const DrawCall& call : hui.DrawCalls())
      if (call.kind == DrawCall::Kind::Polyline && call.colour != POSITION_TARGET_LINE_COLOUR) {
        EXPECT_TRUE(call.x1 <= call.x2 && call.y1 <= call.y2);  // nothing wrapped around
        ++crossLines;
      }
    EXPECT_EQ(crossLines, 4 + 4);  // the target's cross of the render, the position's cross
  }
}

// While the user chooses the file of "Load MAP" or "New Map (BMP)" the best-map switch is
// held off, so that it cannot change the paths or the definition between the choice and the
// open, and the view stays free, so that the worker goes on; every ending gives both back.
TEST_F(MapOpenTest, EveryMapChangeHoldsTheMapCheckOffFromTheChoiceToTheEnd) {
  const TestPicture picture = MakePicture(600, 500, 8);
  const std::u16string picturePath = Put("pic.bmp", EncodeBmp(picture));
  const std::u16string mapPath = PutDefinition("area.map", picturePath, NorthUpSmall());
  struct Case {
    const char* name;
    int command;
    std::u16string typed;
    int32_t loadedAfter;
  } cases[] = {
      {"Load MAP", CMD_LOAD_MAP, mapPath, 1},
      {"Load MAP of a missing file", CMD_LOAD_MAP, u"\\none.map", 1},
      {"New Map (BMP)", CMD_NEW_MAP, picturePath, 1},
      {"New Map (BMP) cancelled", CMD_NEW_MAP, u"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hui.ClearMessageBoxes();
    bool heldOffDuringChoice = false, workerMayDraw = false;
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [&](HeadlessUi& h, DialogHandle dialog) {
      heldOffDuringChoice = g.mapCheckAllowed.load() == 0;
      std::thread([&] {
        workerMayDraw = static_cast<bool>(TryTakeView(ViewOwner::Worker));
      }).join();
      if (c.typed.empty()) {
        h.PressButton(dialog, IDC_LOAD_CLOSE);
        return;
      }
      h.TypeText(dialog, IDC_LOAD_PATH, c.typed);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
    hui.Command(c.command);
    EXPECT_TRUE(heldOffDuringChoice);
    EXPECT_TRUE(workerMayDraw);
    EXPECT_EQ(g.viewBusy.load(), 0);
    EXPECT_EQ(g.mapCheckAllowed.load(), 1);
    EXPECT_EQ(g.mapLoaded.load(), c.loadedAfter);
    if (c.loadedAfter == 1) {
      EXPECT_EQ(CompareShown(picture), "");
    }
  }
}

}  // namespace
}  // namespace vm::test
