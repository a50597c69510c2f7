/*
 * Pins the byte layout of the stored records. The layout tests fill a record, encode it, compare
 * bytes at fixed offsets with values written out by hand, then decode the same buffer; a round
 * trip alone would pass if encoder and decoder were wrong in the same way. Further tests check the
 * no-fix limit, the start values of the shared state, and how a text field stored full is cut when
 * it is read.
 */
#include "core/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/state.h"

namespace vm {
namespace {

// Takes ints so that decimal numbers and hex bytes mix without casts. A value is cut to its low 8
// bits, so one above 255 would silently become another byte.
std::vector<uint8_t> Hex(std::initializer_list<int> bytes) {
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(Records, TrackPointLayout) {
  TrackPoint p;
  p.latitude = 1.0f;     // 0x3F800000
  p.longitude = -2.0f;   // 0xC0000000
  p.day = 31;
  p.month = 12;
  p.year = 2002;         // 0x07D2
  p.hour = 23;
  p.minute = 59;
  p.second = 58;
  p.speed = 0.5f;        // 0x3F000000
  // Left uninitialised: the encoder has to write the reserved byte 15 itself for the comparison to
  // hold.
  uint8_t out[TRACK_POINT_SIZE];
  EncodeTrackPoint(p, out);
  // By offset: latitude 0, longitude 4, day 8, month 9, year 10, time 12 to 14, the reserved byte
  // 15, speed 16.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 20),
            Hex({0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 31, 12, 0xD2, 0x07, 23, 59, 58,
                 0, 0x00, 0x00, 0x00, 0x3F}));
  out[15] = 0xAA;  // the reserved byte is ignored when read
  TrackPoint q = DecodeTrackPoint(out);
  EXPECT_EQ(q.latitude, 1.0f);
  EXPECT_EQ(q.longitude, -2.0f);
  EXPECT_EQ(q.year, 2002);
  EXPECT_EQ(q.second, 58);
  EXPECT_EQ(q.speed, 0.5f);
}

TEST(Records, WaypointLayoutAndNameTerminator) {
  Waypoint w;
  w.x = -1;
  w.y = 0x01020304;
  w.latitude = 48.5f;
  w.longitude = 0.0f;
  w.name[0] = u'A';
  w.name[1] = 0x20AC;  // euro sign
  uint8_t out[WAYPOINT_SIZE];
  EncodeWaypoint(w, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), Hex({0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
  // The name starts at 16, after two 32-bit integers and two floats, and takes two bytes per unit,
  // low byte first.
  EXPECT_EQ(out[16], 'A');
  EXPECT_EQ(out[17], 0);
  EXPECT_EQ(out[18], 0xAC);
  EXPECT_EQ(out[19], 0x20);
  for (size_t i = 20; i < WAYPOINT_SIZE; ++i) EXPECT_EQ(out[i], 0) << i;
  // A stored name without a terminator is cut inside its field.
  for (size_t i = 16; i < WAYPOINT_SIZE; i += 2) out[i] = 'x', out[i + 1] = 0;
  Waypoint back = DecodeWaypoint(out);
  EXPECT_EQ(back.x, -1);
  EXPECT_EQ(back.y, 0x01020304);
  EXPECT_EQ(back.latitude, 48.5f);
  EXPECT_EQ(WideLength(back.name, WAYPOINT_NAME_UNITS), WAYPOINT_NAME_UNITS - 1);
}

TEST(Records, MapDefinitionLayoutIsFieldByFieldNotPointByPoint) {
  MapDefinition d;
  // The pixel values all differ, so that swapped offsets show. Stored field by field, pixelX takes
  // bytes 0 to 11 and pixelY starts at 12; stored point by point, pixelY[0] would be at 4.
  for (int k = 0; k < 3; ++k) {
    d.calibration.pixelX[k] = 10 + k;
    d.calibration.pixelY[k] = 20 + k;
    d.calibration.longitude[k] = static_cast<float>(k);
    d.calibration.latitude[k] = static_cast<float>(-k);
  }
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\a.map");
  WideCopy(d.bitmapPath, PATH_UNITS, u"\\a.bmp");
  d.bitmapWidth = 1000;
  d.bitmapHeight = 800;
  uint8_t out[MAP_DEFINITION_SIZE];
  EncodeMapDefinition(d, out);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[4], 11);
  EXPECT_EQ(out[8], 12);
  EXPECT_EQ(out[12], 20);
  EXPECT_EQ(out[20], 22);
  EXPECT_EQ(std::vector<uint8_t>(out + 28, out + 32), Hex({0, 0, 0x80, 0x3F}));  // longitude 2 = 1.0
  EXPECT_EQ(std::vector<uint8_t>(out + 40, out + 44), Hex({0, 0, 0x80, 0xBF}));  // latitude 2 = -1.0
  EXPECT_EQ(out[48], '\\');
  EXPECT_EQ(out[50], 'a');
  // A path field is 200 bytes, so the second starts at 48 + 200 and the picture size at 448: 1000
  // is 0x03E8, 800 is 0x0320.
  EXPECT_EQ(out[248], '\\');
  EXPECT_EQ(std::vector<uint8_t>(out + 448, out + 456), Hex({0xE8, 3, 0, 0, 0x20, 3, 0, 0}));
  MapDefinition back = DecodeMapDefinition(out);
  EXPECT_TRUE(WideEquals(back.mapFilePath, u"\\a.map"));
  EXPECT_TRUE(WideEquals(back.bitmapPath, u"\\a.bmp"));
  EXPECT_EQ(back.calibration.pixelY[2], 22);
  EXPECT_EQ(back.calibration.latitude[2], -2.0f);
  EXPECT_EQ(back.bitmapHeight, 800);
}

TEST(Records, SettingsRecordsAreLittleEndianInt32s) {
  uint8_t out[USER_SETTINGS_SIZE];
  EncodeUserSettings(UserSettings{7, 1, 2, 4, 0x01020304}, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 20),
            Hex({7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 4, 3, 2, 1}));
  UserSettings u = DecodeUserSettings(out);
  EXPECT_EQ(u.playSpeed, 0x01020304);
  EXPECT_EQ(u.unit, 2);
}

// The one no-fix rule of the worker and the calibration tap: the parser's marker and anything
// whose hundredths fall below -20000, never a latitude on the globe.
TEST(Records, NoFixIsTheMarkerAndWhatLiesBelowMinus20000Hundredths) {
  struct Case {
    float latitude;
    bool noFix;
  };
  // The pair around the limit turns on float rounding: -200.01f is stored as about -200.009995, so
  // its hundredths cut to -20000, which is not below the limit, while -200.02f gives -20002, which
  // is.
  const Case cases[] = {
      {NO_FIX, true},     {NO_POSITION, true}, {-200.02f, true}, {-200.01f, false},
      {-200.0f, false},   {-90.0f, false},     {0.0f, false},    {90.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNoFix(c.latitude), c.noFix) << c.latitude;
}

TEST(SharedState, StartValues) {
  // Moves some fields off their start values first, since a check on untouched state could pass
  // without the reset doing anything.
  g.commandsEnabled = 0;
  g.mapView.scale = 4.0f;
  g.trackPoints.resize(3);
  g.currentBitmapPath[0] = u'x';
  ResetSharedState();
  EXPECT_EQ(g.mapView.scale.load(), 1.0f);
  EXPECT_EQ(g.highlightedTrackPoint.load(), -1);
  EXPECT_EQ(g.selectedWaypoint.load(), -1);
  // The stop flags do not share one start value: parserStop and mapCheckStop start at 1, the four
  // in the next list at 0.
  for (Flag* f : {&g.commandsEnabled, &g.playbackIdle, &g.showWaypoints, &g.drawDirectionArrow,
                  &g.centreOnPosition, &g.blinkPhase, &g.mapCheckAllowed, &g.parserStop,
                  &g.mapCheckStop})
    EXPECT_EQ(f->load(), 1);
  for (Flag* f : {&g.workerStop, &g.tickerStop, &g.readerStop, &g.garminStop, &g.viewBusy,
                  &g.workerBusy, &g.gpsConnected, &g.mapLoaded, &g.mapCalibrated, &g.targetSet,
                  &g.showTrack, &g.recordingTrack, &g.showWay, &g.drawingWay})
    EXPECT_EQ(f->load(), 0);
  EXPECT_TRUE(g.trackPoints.empty());
  EXPECT_EQ(g.currentBitmapPath[0], 0);
  EXPECT_EQ(g.currentLatitude.load(), 0.0f);
  EXPECT_EQ(g.reservedBottom.load(), 0);
  EXPECT_EQ(g.receiveQueue.Size(), 0u);
}

// A text field stored full, without a terminator, is read cut at its last unit; where its
// last two units are the halves of one character (an emoji), the character is left out
// whole. Each reader of a record with a text field, for the same field contents.
TEST(Records, AFullTextFieldIsReadWithoutHalfACharacter) {
  struct Field {
    const char* record;
    size_t size;    // bytes of the record
    size_t offset;  // where the field starts
    size_t units;   // its units
    // Wraps a decoder and returns the field up to its terminator, so one loop serves records of
    // different types.
    std::function<std::u16string(const uint8_t*)> read;
  };
  const Field fields[] = {
      {"waypoint name", WAYPOINT_SIZE, 16, WAYPOINT_NAME_UNITS,
       [](const uint8_t* in) { return std::u16string(DecodeWaypoint(in).name); }},
      {"map file path", MAP_DEFINITION_SIZE, 48, PATH_UNITS,
       [](const uint8_t* in) { return std::u16string(DecodeMapDefinition(in).mapFilePath); }},
      {"picture path", MAP_DEFINITION_SIZE, 248, PATH_UNITS,
       [](const uint8_t* in) { return std::u16string(DecodeMapDefinition(in).bitmapPath); }},
      {"catalogue entry", MAP_ENTRY_SIZE, 0, MAP_ENTRY_UNITS,
       [](const uint8_t* in) { return std::u16string(DecodeMapEntry(in).path); }},
  };
  const std::u16string smile = u"\U0001F600";
  for (const Field& f : fields) {
    const std::u16string letters(f.units - 2, u'q');
    // Cutting the last unit would leave a stray first half when the emoji ends the field, so both
    // halves go. One unit earlier the pair is complete and just the `s` is lost. A first half
    // followed by a letter is no pair and is kept, and a terminator further in ends the text
    // before the emoji matters.
    struct Case {
      const char* legend;
      std::u16string stored;  // exactly f.units units
      std::u16string read;
    } cases[] = {
        {"letters to the end", letters + u"rs", letters + u"r"},
        {"an emoji in the last two units", letters + smile, letters},
        {"an emoji before the last unit", letters.substr(1) + smile + u"s",
         letters.substr(1) + smile},
        {"a lone first half before the last unit", letters + u"\xD83D" + u"s",
         letters + u"\xD83D"},
        {"ended before an emoji", letters.substr(2) + std::u16string(1, 0) + u"x" + smile,
         letters.substr(2)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.record) + ": " + c.legend);
      // Guards the table: a shorter text would not fill the field, and the loop below would read
      // past its end.
      ASSERT_EQ(c.stored.size(), f.units);
      std::vector<uint8_t> bytes(f.size, 0);
      for (size_t i = 0; i < f.units; ++i) PutLeU16(&bytes[f.offset + 2 * i], c.stored[i]);
      EXPECT_EQ(f.read(bytes.data()), c.read);
    }
  }
}

}  // namespace
}  // namespace vm
