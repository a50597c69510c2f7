// Tools > "Import picture..." and "New Map (BMP)" on the headless window with pictures of
// other formats: the offer to convert, the progress box, the new BMP opened, a GeoTIFF's
// georeference made the map's calibration (its definition beside the BMP, the figures
// shown), a picture without one left for tapping, and a declined offer or a cancelled
// conversion leaving no map and no file.
#include "import/picture_import_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/state.h"
#include "import/picture_georef.h"
#include "maps/calibration_report.h"
#include "maps/map_picture.h"
#include "resources/ids.h"
#include "shell/main_window.h"
#include "tests/maps/map_test_support.h"
#include "tests/shell/shell_fixture.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

void RunTool(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

class PictureImportCommandTest : public MapWindowTest {
 protected:
  PictureImportCommandTest() { hui.CreateMenuBar(MENU_BAR_MAIN); }

  void TypeInPicker(const std::string& path) {
    const std::u16string typed = Utf8ToWide(path);
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [typed](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, typed);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(store.root()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PictureImportCommandTest, AGeoTiffBecomesACalibratedMapInOneCommand) {
  const std::string tif = store.Path("survey.tif");
  RunTool(
      "gdal_create -of GTiff -outsize 640 480 -bands 3 -burn 77 -a_srs EPSG:32632 -a_ullr "
      "500000 5400000 516000 5388000 " +
      tif);
  TypeInPicker(tif);
  hui.QueueMessageBoxAnswer(IDOK);  // convert
  hui.Command(CMD_PICTURE_IMPORT);

  const auto boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, CONVERT_QUESTION);
  EXPECT_EQ(boxes[0].caption, PICTURE_IMPORT_CAPTION);
  EXPECT_EQ(boxes[1].caption, CALIBRATION_REPORT_CAPTION);
  const auto progress = hui.ProgressBoxes();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].caption, PICTURE_IMPORT_CAPTION);
  ASSERT_FALSE(progress[0].percents.empty());
  EXPECT_EQ(progress[0].percents.back(), 100);
  EXPECT_FALSE(progress[0].open);

  ASSERT_EQ(g.mapLoaded.load(), 1);
  ASSERT_EQ(g.mapCalibrated.load(), 1);
  EXPECT_EQ(OpenPictureSize(), (PixelSize{640, 480}));
  EXPECT_EQ(WideToUtf8(g.currentBitmapPath), store.Path("survey.bmp"));
  EXPECT_EQ(WideToUtf8(g.mapDefinition.mapFilePath), store.Path("survey.map"));
  const PictureGeoreference truth = ReadPictureGeoreference(tif);
  ASSERT_TRUE(truth.ok());
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g.mapDefinition.calibration.pixelX[k], truth.calibration.calibration.pixelX[k]);
    EXPECT_EQ(g.mapDefinition.calibration.latitude[k], truth.calibration.calibration.latitude[k]);
    EXPECT_EQ(g.mapDefinition.calibration.longitude[k], truth.calibration.calibration.longitude[k]);
  }
  const std::vector<uint8_t> written = store.ReadBytes("survey.map");
  ASSERT_EQ(written.size(), MAP_DEFINITION_SIZE);
  const MapDefinition d = DecodeMapDefinition(written.data());
  EXPECT_EQ(WideToUtf8(d.bitmapPath), store.Path("survey.bmp"));
  EXPECT_EQ(d.bitmapWidth, 640);
  EXPECT_EQ(d.calibration.latitude[0], truth.calibration.calibration.latitude[0]);
  EXPECT_EQ(Files(), (std::vector<std::string>{"survey.bmp", "survey.map", "survey.tif"}));
}

TEST_F(PictureImportCommandTest, NewMapOfAPngWithoutGeoreferenceWaitsForTapping) {
  const std::string png = store.Path("scan.png");
  RunTool("gdal_create -of PNG -outsize 300 200 -bands 3 -burn 200 " + png);
  g.targetSet.store(1);
  TypeInPicker(png);
  hui.QueueMessageBoxAnswer(IDOK);
  hui.Command(CMD_NEW_MAP);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].text, CONVERT_QUESTION);
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(g.mapCalibrated.load(), 0);
  EXPECT_EQ(g.targetSet.load(), 0);
  EXPECT_EQ(OpenPictureSize(), (PixelSize{300, 200}));
  EXPECT_EQ(g.mapDefinition.mapFilePath[0], 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"scan.bmp", "scan.png"}));
}

TEST_F(PictureImportCommandTest, ABmpTheProgramShowsIsNotOffered) {
  Put("plain.bmp", EncodeBmp(MakePicture(100, 80, 8)));
  TypeInPicker(store.Path("plain.bmp"));
  hui.Command(CMD_NEW_MAP);
  EXPECT_TRUE(hui.MessageBoxes().empty());
  EXPECT_TRUE(hui.ProgressBoxes().empty());
  EXPECT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"plain.bmp"}));
}

TEST_F(PictureImportCommandTest, DeclinedOrCancelledLeavesNoMapAndNoFile) {
  const std::string png = store.Path("scan.png");
  RunTool("gdal_create -of PNG -outsize 300 200 -bands 3 -burn 200 " + png);
  TypeInPicker(png);
  hui.QueueMessageBoxAnswer(IDCANCEL);
  hui.Command(CMD_PICTURE_IMPORT);
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_TRUE(hui.ProgressBoxes().empty());
  EXPECT_EQ(Files(), (std::vector<std::string>{"scan.png"}));

  // Some seconds of work: the cancel, pressed at the first line shown, comes long before
  // the end.
  const std::string large = store.Path("large.tif");
  RunTool(
      "gdal_create -of GTiff -outsize 20000 20000 -bands 3 -ot Byte -co TILED=YES "
      "-co SPARSE_OK=TRUE " +
      large);
  TypeInPicker(large);
  hui.ClearMessageBoxes();
  hui.QueueMessageBoxAnswer(IDOK);
  hui.QueueProgressCancel([](const std::u16string& text) { return text == CONVERTING_TEXT; });
  hui.Command(CMD_PICTURE_IMPORT);
  const auto progress = hui.ProgressBoxes();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_TRUE(progress[0].cancelled);
  EXPECT_LT(progress[0].percents.back(), 100);
  EXPECT_EQ(hui.MessageBoxes().size(), 1u);  // the question only: a cancel is told nothing
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"large.tif", "scan.png"}));
}

// "Convert to..." puts the new picture where the user chooses (a folder of maps, or away from
// a source on a disk that cannot be written); nothing is written beside the source. A
// cancelled chooser converts nothing.
TEST_F(PictureImportCommandTest, ConvertToPutsTheNewPictureWhereTheUserChooses) {
  const std::string png = store.Path("scan.png");
  RunTool("gdal_create -of PNG -outsize 300 200 -bands 3 -burn 200 " + png);
  fs::create_directory(store.Path("maps"));

  TypeInPicker(png);
  hui.QueueMessageBoxAnswer(IDNO);  // "Convert to..."
  hui.QueueSaveFileName(u"\\maps\\scan-256");
  hui.Command(CMD_NEW_MAP);
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].text, CONVERT_QUESTION);
  EXPECT_EQ(hui.MessageBoxes()[0].buttons,
            (std::vector<std::u16string>{u"Convert", u"Convert to...", u"Cancel"}));
  ASSERT_EQ(g.mapLoaded.load(), 1);
  EXPECT_EQ(WideToUtf8(g.currentBitmapPath), store.Path("maps/scan-256.bmp"));
  EXPECT_EQ(OpenPictureSize(), (PixelSize{300, 200}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"maps", "scan.png"}));
  EXPECT_TRUE(fs::exists(store.Path("maps/scan-256.bmp")));

  CloseMapPicture();
  g.mapLoaded.store(0);
  hui.ClearMessageBoxes();
  TypeInPicker(png);
  hui.QueueMessageBoxAnswer(IDNO);
  hui.QueueSaveFileName(std::nullopt);  // the chooser cancelled
  hui.Command(CMD_NEW_MAP);
  EXPECT_EQ(g.mapLoaded.load(), 0);
  EXPECT_EQ(hui.ProgressBoxes().size(), 1u) << "no second conversion";
  EXPECT_EQ(Files(), (std::vector<std::string>{"maps", "scan.png"}));
}

TEST_F(PictureImportCommandTest, ADamagedPictureIsToldByName) {
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
  Put("broken.png", bytes);
  // Not read by GDAL at all: no offer, and the picture reader refuses it as no BMP.
  TypeInPicker(store.Path("broken.png"));
  hui.Command(CMD_PICTURE_IMPORT);
  EXPECT_EQ(g.mapLoaded.load(), 0);
  for (const auto& box : hui.MessageBoxes()) EXPECT_NE(box.text, CONVERT_QUESTION);
  EXPECT_EQ(Files(), (std::vector<std::string>{"broken.png"}));
}

// The whole program started with a GeoTIFF in place of a map definition.
class StartPictureTest : public ShellTest {
 protected:
  ~StartPictureTest() override {
    if (hui.WindowCreated() && !hui.WindowDestroyed()) hui.DestroyMainWindow();
    CloseMapPicture();
  }
};

TEST_F(StartPictureTest, AGeoTiffNamedAtStartIsOfferedConvertedAndCalibrated) {
  const std::string tif = store.Path("survey.tif");
  RunTool(
      "gdal_create -of GTiff -outsize 320 240 -bands 3 -burn 77 -a_srs EPSG:2154 -a_ullr "
      "650000 6865000 658000 6859000 " +
      tif);
  hui.QueueMessageBoxAnswer(IDOK);
  int loaded = -1, calibrated = -1;
  std::string picture;
  // Posted work also runs while the conversion's progress box is up: the check looks again
  // until the start has calibrated the map (for at most 10 s), then ends the program.
  int looks = 0;
  std::function<void()> check = [&] {
    if (g.mapCalibrated.load() != 1 && ++looks < 1000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      hui.Post(check);
      return;
    }
    loaded = g.mapLoaded.load();
    calibrated = g.mapCalibrated.load();
    picture = WideToUtf8(g.currentBitmapPath);
    hui.Command(CMD_EXIT);
  };
  hui.Post(check);
  EXPECT_EQ(ProgramEntry(tif), 0);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(calibrated, 1);
  EXPECT_EQ(picture, store.Path("survey.bmp"));
  const auto boxes = hui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, CONVERT_QUESTION);
  EXPECT_EQ(boxes[1].caption, CALIBRATION_REPORT_CAPTION);
  EXPECT_TRUE(store.Exists("survey.map"));
}

}  // namespace
}  // namespace vm::test
