// The catalogue held in memory: its search makes exactly the choice of the plain walk over a
// table of random catalogues (ties, the current map skipped, edges, uncalibrated, pictureless,
// missing, short and crafted definitions, entries listed twice, definitions in sub-folders),
// and it notices what changes on the disk: a definition rewritten in place, a catalogue
// grown, a definition removed, the program's own writes; and it does not read again what has
// not changed.
#include "maps/catalogue_index.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "geo/pixel_position.h"
#include "maps/best_map.h"
#include "maps/map_catalogue.h"
#include "platform/wide.h"
#include "tests/maps/catalogue_store.h"
#include "tests/maps/map_test_support.h"
#include "tests/maps/plain_best_map.h"
#include "tests/test_support.h"

namespace vm::test {
namespace {

std::vector<uint8_t> DefinitionBytes(const MapDefinition& d) {
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  return bytes;
}

std::vector<uint8_t> CatalogueBytes(const std::vector<std::u16string>& paths) {
  std::vector<uint8_t> bytes;
  for (const std::u16string& path : paths) {
    MapEntry e;
    WideCopy(e.path, MAP_ENTRY_UNITS, path);
    uint8_t entry[MAP_ENTRY_SIZE];
    EncodeMapEntry(e, entry);
    bytes.insert(bytes.end(), entry, entry + MAP_ENTRY_SIZE);
  }
  return bytes;
}

// A north-up or turned calibration of a picture of `width` by `height` pixels whose top-left
// corner lies at (lon0, lat0), `degrees` per pixel, with its reference points at random
// pixels of the picture (or a little beyond it).
MapCalibration RandomCalibration(std::mt19937& random, double lon0, double lat0, double degrees,
                                 int32_t width, int32_t height) {
  std::uniform_real_distribution<double> turn(-0.3, 0.3);
  const double angle = random() % 3 == 0 ? turn(random) : 0.0;
  MapCalibration c;
  for (int i = 0; i < 3; ++i) {
    const int32_t x = static_cast<int32_t>(random() % (width + 40)) - 20;
    const int32_t y = static_cast<int32_t>(random() % (height + 40)) - 20;
    const double ex = x * std::cos(angle) - y * std::sin(angle);
    const double ny = x * std::sin(angle) + y * std::cos(angle);
    c.pixelX[i] = x;
    c.pixelY[i] = y;
    c.longitude[i] = static_cast<float>(lon0 + degrees * ex);
    c.latitude[i] = static_cast<float>(lat0 - degrees * 0.643 * ny);
  }
  return c;
}

// One random catalogue in a store of its own, with the positions and the current maps the
// searches are asked about.
struct RandomCatalogue {
  TempStore store;
  std::vector<std::u16string> listed;
  std::vector<MapDefinition> definitions;  // those written whole, to take positions from

  RandomCatalogue(unsigned seed, int maps) {
    std::mt19937 random(seed);
    std::filesystem::create_directories(store.Path("sub"));
    std::uniform_real_distribution<double> lon(13.95, 14.05), lat(49.95, 50.05);
    const double scales[] = {0.0004, 0.0002, 0.0001, 0.00005};
    for (int i = 0; i < maps; ++i) {
      const bool inSub = random() % 4 == 0;
      const std::string name = (inSub ? "sub/m" : "m") + std::to_string(i) + ".map";
      const std::u16string path =
          inSub ? u"\\sub\\m" + Utf8ToWide(std::to_string(i)) + u".map" : u"\\" + Utf8ToWide(name);
      const int kind = static_cast<int>(random() % 100);
      if (kind < 4 && !listed.empty()) {  // an entry listed twice
        listed.push_back(listed[random() % listed.size()]);
        continue;
      }
      listed.push_back(path);
      if (kind < 8) continue;  // its definition is missing
      MapDefinition d;
      const int32_t width = 60 + static_cast<int32_t>(random() % 340);
      const int32_t height = 60 + static_cast<int32_t>(random() % 340);
      if (kind < 20 && !definitions.empty()) {
        d = definitions[random() % definitions.size()];  // the same scale: a tie
      } else {
        d.calibration = RandomCalibration(random, lon(random), lat(random), scales[random() % 4],
                                          width, height);
        d.bitmapWidth = width;
        d.bitmapHeight = height;
      }
      WideCopy(d.mapFilePath, PATH_UNITS, path);
      WideCopy(d.bitmapPath, PATH_UNITS, u"\\p.bmp");
      if (kind >= 20 && kind < 23)
        d.calibration.pixelX[1] = d.calibration.pixelX[0],
        d.calibration.pixelY[1] = d.calibration.pixelY[0];
      if (kind >= 23 && kind < 26) d.bitmapPath[0] = 0;           // names no picture
      if (kind >= 26 && kind < 28) d.bitmapWidth = random() % 2;  // no inside at all
      if (kind >= 28 && kind < 30)
        d.calibration.longitude[2] = d.calibration.longitude[0],
        d.calibration.latitude[2] = d.calibration.latitude[0];
      if (kind == 30) d.calibration.longitude[1] += 360.0f;  // the same place, named otherwise
      std::vector<uint8_t> bytes = DefinitionBytes(d);
      if (kind >= 31 && kind < 38) {
        // Short: the rest of the record is what the entry read before it left.
        const size_t lengths[] = {0, 10, 48, 100, 250, 449, 452};
        bytes.resize(lengths[random() % 7]);
      } else if (kind < 31 || kind >= 40) {
        definitions.push_back(d);
      }
      store.WriteBytes(name, bytes);
    }
    store.WriteBytes("Maps.dat", CatalogueBytes(listed));
  }
};

struct Question {
  float longitude, latitude;
  std::u16string current;
  double reference;
};

std::vector<Question> RandomQuestions(unsigned seed, const RandomCatalogue& c, int count) {
  std::mt19937 random(seed * 7919u + 1);
  std::uniform_real_distribution<double> lon(13.9, 14.1), lat(49.92, 50.08);
  std::vector<Question> questions;
  for (int i = 0; i < count; ++i) {
    Question q;
    q.longitude = static_cast<float>(lon(random));
    q.latitude = static_cast<float>(lat(random));
    if (i % 3 == 1 && !c.definitions.empty()) {
      // On an edge of a map's picture, or a pixel inside it.
      const MapDefinition& d = c.definitions[random() % c.definitions.size()];
      const int32_t xs[] = {0, 1, d.bitmapWidth - 1, d.bitmapWidth};
      const int32_t ys[] = {0, 1, d.bitmapHeight - 1, d.bitmapHeight};
      PixelToPosition(d.calibration, q.longitude, q.latitude, xs[random() % 4], ys[random() % 4]);
    }
    switch (random() % 4) {
      case 0:
        q.current = u"";
        break;
      case 1:
        q.current = u"\\not-listed.map";
        break;
      default:
        q.current = c.listed[random() % c.listed.size()];
        break;
    }
    q.reference = 0.0;
    if (random() % 2 == 0 && !c.definitions.empty())
      q.reference = CalibrationScale(c.definitions[random() % c.definitions.size()].calibration);
    questions.push_back(q);
  }
  return questions;
}

// Two maps over one area, a coarse and a fine one, both 300 by 300; "Maps.dat" lists "a.map"
// and "b.map", both the coarse one for now; the position is the fine map's pixel (x, y).
struct TwoMaps {
  TempStore store;
  MapDefinition coarse, fine;
  float longitude = 0, latitude = 0;
  TwoMaps(unsigned seed, int32_t x, int32_t y) {
    std::mt19937 random(seed);
    coarse.calibration = RandomCalibration(random, 14.0, 50.0, 0.0002, 300, 300);
    fine.calibration = RandomCalibration(random, 14.0, 50.0, 0.0001, 300, 300);
    for (MapDefinition* d : {&coarse, &fine}) {
      d->bitmapWidth = d->bitmapHeight = 300;
      WideCopy(d->bitmapPath, PATH_UNITS, u"\\p.bmp");
    }
    PixelToPosition(fine.calibration, longitude, latitude, x, y);
    store.WriteBytes("a.map", DefinitionBytes(coarse));
    store.WriteBytes("b.map", DefinitionBytes(coarse));
    store.WriteBytes("Maps.dat", CatalogueBytes({u"\\a.map", u"\\b.map"}));
  }
};

class CatalogueIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    ForgetCatalogue();
  }
  void TearDown() override { ForgetCatalogue(); }
};

// The table: each row a catalogue, fresh from the disk (every stamp recent, so every search
// reads again what may have changed) or settled (an hour old, answered from memory alone).
TEST_F(CatalogueIndexTest, ChoosesExactlyWhatThePlainWalkChooses) {
  const struct Row {
    unsigned seed;
    int maps;
    bool settled;
  } rows[] = {{1, 40, false}, {2, 40, true},   {3, 80, true},  {4, 80, false},
              {5, 120, true}, {6, 25, true},   {7, 60, false}, {8, 150, true},
              {9, 60, true},  {10, 200, true}, {11, 10, true}, {12, 90, false}};
  int switches = 0, againstAMap = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE("seed " + std::to_string(row.seed));
    ForgetCatalogue();
    RandomCatalogue catalogue(row.seed, row.maps);
    if (row.settled) AgeStore(catalogue.store);
    for (const Question& q : RandomQuestions(row.seed, catalogue, 80)) {
      WChar current[PATH_UNITS] = {};
      WideCopy(current, PATH_UNITS, q.current);
      const PlainChoice plain = PlainBestMap(q.longitude, q.latitude, current, q.reference);
      BestMapChoice choice;
      const int count = FindBestMap({q.longitude, q.latitude, current, q.reference}, choice);
      ASSERT_EQ(count, plain.count);
      ASSERT_EQ(choice.index, plain.index)
          << "at " << q.longitude << ", " << q.latitude << " against " << q.reference;
      if (plain.index >= 0) {
        ++switches;
        EXPECT_EQ(ScaleKey(choice.scale), ScaleKey(plain.scale));
        EXPECT_TRUE(WideEquals(choice.path, catalogue.listed[plain.index]));
      }
      againstAMap += q.reference > 0.0 ? 1 : 0;
    }
  }
  // The table chooses a map often enough, and not always, to tell the two apart.
  EXPECT_GT(switches, 200);
  EXPECT_LT(switches, 12 * 80 - 100);
  EXPECT_GT(againstAMap, 300);
}

// A definition rewritten in place a moment after the search read it (same size, within one
// tick of the file system's clock), another removed, the catalogue grown behind the program's
// back, and an entry the program itself removed: each search chooses what the plain walk does.
TEST_F(CatalogueIndexTest, FollowsEveryChangeOnTheDisk) {
  const TwoMaps maps(5, 100, 100);
  const TempStore& store = maps.store;
  const MapDefinition& fine = maps.fine;
  const float lon = maps.longitude, lat = maps.latitude;

  const auto expectPlain = [&](int expected) {
    const PlainChoice plain = PlainBestMap(lon, lat, u"", 0.0);
    BestMapChoice choice;
    FindBestMap({lon, lat, u"", 0.0}, choice);
    EXPECT_EQ(plain.index, expected);
    EXPECT_EQ(choice.index, expected);
  };
  expectPlain(0);  // a tie: the first listed
  store.WriteBytes("b.map", DefinitionBytes(fine));
  expectPlain(1);
  std::filesystem::remove(store.Path("b.map"));
  expectPlain(0);
  store.WriteBytes("c.map", DefinitionBytes(fine));
  store.WriteBytes("Maps.dat", CatalogueBytes({u"\\a.map", u"\\b.map", u"\\c.map"}));
  expectPlain(2);
  ASSERT_EQ(DeleteMapEntry(2), 1);
  expectPlain(0);
  ASSERT_EQ(AppendMapEntry(u"\\c.map"), 1);
  expectPlain(2);
}

// A definition cut short right after the current map's entry keeps the rest of the entry read
// before that one, since the current map's own definition is never read: here the picture's
// height, which decides whether the position is on it.
TEST_F(CatalogueIndexTest, AShortDefinitionAfterTheCurrentMapTakesTheEarlierEntrysRest) {
  TempStore store;
  std::mt19937 random(3);
  MapDefinition low, current, cut;
  low.calibration = RandomCalibration(random, 14.0, 50.0, 0.0004, 300, 300);
  current.calibration = RandomCalibration(random, 14.0, 50.0, 0.0002, 300, 300);
  cut.calibration = RandomCalibration(random, 14.0, 50.0, 0.0001, 300, 300);
  for (MapDefinition* d : {&low, &current, &cut}) {
    d->bitmapWidth = d->bitmapHeight = 300;
    WideCopy(d->bitmapPath, PATH_UNITS, u"\\p.bmp");
  }
  low.bitmapHeight = 50;
  float lon = 0, lat = 0;
  PixelToPosition(cut.calibration, lon, lat, 100, 100);
  std::vector<uint8_t> cutBytes = DefinitionBytes(cut);
  cutBytes.resize(MAP_DEFINITION_SIZE - 4);  // no height of its own
  store.WriteBytes("low.map", DefinitionBytes(low));
  store.WriteBytes("current.map", DefinitionBytes(current));
  store.WriteBytes("cut.map", cutBytes);
  store.WriteBytes("Maps.dat", CatalogueBytes({u"\\low.map", u"\\current.map", u"\\cut.map"}));
  for (const bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "settled" : "fresh");
    if (settled) AgeStore(store);
    for (const std::u16string& shown : {std::u16string(), std::u16string(u"\\current.map")}) {
      WChar path[PATH_UNITS] = {};
      WideCopy(path, PATH_UNITS, shown);
      const PlainChoice plain = PlainBestMap(lon, lat, path, 0.0);
      // Read after "current.map", the cut definition has its height (300) and shows the
      // position; read after "low.map", its height is 50 and it does not.
      EXPECT_EQ(plain.index == 2, shown.empty());
      BestMapChoice choice;
      FindBestMap({lon, lat, path, 0.0}, choice);
      EXPECT_EQ(choice.index, plain.index);
    }
  }
}

// Settled files are read once: a definition changed behind a stamp that stays the same is
// not read again (which is how the search stays fast), until its stamp moves.
TEST_F(CatalogueIndexTest, ReadsASettledDefinitionOnlyWhenItsStampMoves) {
  const TwoMaps maps(9, 120, 80);
  const TempStore& store = maps.store;
  const MapDefinition& fine = maps.fine;
  const float lon = maps.longitude, lat = maps.latitude;
  AgeStore(store);
  BestMapChoice choice;
  ASSERT_EQ(FindBestMap({lon, lat, u"", 0.0}, choice), 2);
  EXPECT_EQ(choice.index, 0);

  const auto stamp = std::filesystem::last_write_time(store.Path("b.map"));
  store.WriteBytes("b.map", DefinitionBytes(fine));
  std::filesystem::last_write_time(store.Path("b.map"), stamp);
  RefreshCatalogue(CatalogueRefresh::Full);
  FindBestMap({lon, lat, u"", 0.0}, choice);
  EXPECT_EQ(choice.index, 0) << "read again although its stamp stayed";

  std::filesystem::last_write_time(store.Path("b.map"), stamp + std::chrono::seconds(1));
  FindBestMap({lon, lat, u"", 0.0}, choice);
  EXPECT_EQ(choice.index, 0) << "a quick refresh asks only the folder, which did not change";
  RefreshCatalogue(CatalogueRefresh::Full);
  FindBestMap({lon, lat, u"", 0.0}, choice);
  EXPECT_EQ(choice.index, 1) << "the full refresh of the map check asks every definition";
}

// A settled catalogue of 1,000 definitions whose folders see nothing is looked at again by the
// map check without asking its files; a definition then written in place by another program
// is seen at the next check, and a folder removed ends the watch (every file asked again).
TEST_F(CatalogueIndexTest, QuietFoldersAreNotAskedFileByFile) {
  TempStore store;
  std::filesystem::create_directories(store.Path("maps"));
  std::vector<std::u16string> paths;
  for (int i = 0; i < 1000; ++i) {
    MapDefinition d;
    d.calibration = NorthUpCalibration();
    for (int k = 0; k < 3; ++k) d.calibration.longitude[k] += 1.0f + static_cast<float>(i);
    d.bitmapWidth = 2000;
    d.bitmapHeight = 1500;
    WideCopy(d.bitmapPath, PATH_UNITS, u"\\none.bmp");
    const std::string name = "maps/m" + std::to_string(i) + ".map";
    store.WriteBytes(name, DefinitionBytes(d));
    paths.push_back(u"\\maps\\m" + Utf8ToWide(std::to_string(i)) + u".map");
  }
  store.WriteBytes("Maps.dat", CatalogueBytes(paths));
  AgeStore(store);
  RefreshCatalogue(CatalogueRefresh::Full);  // read, and the watch put in place
  RefreshCatalogue(CatalogueRefresh::Full);  // a full look with the watch in place
  uint64_t before = CatalogueStampsAsked();
  RefreshCatalogue(CatalogueRefresh::Full);
  EXPECT_LE(CatalogueStampsAsked() - before, 3u) << "Maps.dat and the two folders at most";

  // m7.map made to show the position 14.1 E 49.97 N, written in place (no rename).
  MapDefinition shows;
  shows.calibration = NorthUpCalibration();
  shows.bitmapWidth = 2000;
  shows.bitmapHeight = 1500;
  WideCopy(shows.bitmapPath, PATH_UNITS, u"\\none.bmp");
  {
    std::fstream out(store.Path("maps/m7.map"), std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<uint8_t> bytes = DefinitionBytes(shows);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const auto stamp = std::filesystem::last_write_time(store.Path("maps/m7.map"));
  std::filesystem::last_write_time(store.Path("maps/m7.map"), stamp + std::chrono::seconds(2));
  before = CatalogueStampsAsked();
  RefreshCatalogue(CatalogueRefresh::Full);
  EXPECT_GE(CatalogueStampsAsked() - before, 1000u) << "a change in the folder: every file asked";
  BestMapChoice choice;
  FindBestMap({14.1f, 49.97f, u"", 0.0}, choice);
  EXPECT_EQ(choice.index, 7);

  // The folder of the definitions gone: the watch ends, and the files are asked again.
  std::filesystem::remove_all(store.Path("maps"));
  RefreshCatalogue(CatalogueRefresh::Full);
  before = CatalogueStampsAsked();
  RefreshCatalogue(CatalogueRefresh::Full);
  EXPECT_GE(CatalogueStampsAsked() - before, 1000u);
  FindBestMap({14.1f, 49.97f, u"", 0.0}, choice);
  EXPECT_EQ(choice.index, -1);
}

}  // namespace
}  // namespace vm::test
