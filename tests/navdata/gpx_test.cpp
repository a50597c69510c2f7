// GPX export and import through the "Tools" menu of the headless window, checked against
// independent programs: every file written must pass xmllint and read back in gpsbabel with
// the same points, names and times; files gpsbabel writes from a known CSV must import
// exactly; bad files get their message and change nothing, the waypoints file byte for byte.
#include "navdata/gpx.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/menus.h"
#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "geo/calibration.h"
#include "navdata/track_store.h"
#include "navdata/unsaved_data.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "resources/ids.h"
#include "tests/maps/map_test_support.h"

namespace vm {
namespace {

// Central European time with its summer time, spelled out as a POSIX rule so that the test
// needs no time zone database: UTC+1 in winter, UTC+2 from the last Sunday of March.
constexpr const char* TEST_ZONE = "CET-1CEST,M3.5.0,M10.5.0/3";

// The machine's time zone set to TEST_ZONE for the lifetime of the object.
class ZoneForTest {
 public:
  ZoneForTest() {
    if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
    setenv("TZ", TEST_ZONE, 1);
    tzset();
  }
  ~ZoneForTest() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

struct Output {
  int status = -1;
  std::string text;
};

// Runs a shell command; its standard output and exit status.
Output RunCommand(const std::string& command) {
  Output out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, got);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

bool HaveProgram(const char* name) {
  return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0;
}

// gpsbabel's unicsv output as rows of fields by column name; quotes removed (no test name
// holds a comma).
std::vector<std::map<std::string, std::string>> ParseUnicsv(const std::string& text) {
  std::vector<std::map<std::string, std::string>> rows;
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> header;
  auto split = [](const std::string& l) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream s(l);
    while (std::getline(s, field, ',')) {
      if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        // A quoted field; a quote inside it is doubled.
        std::string unquoted;
        for (size_t i = 1; i + 1 < field.size(); ++i) {
          unquoted += field[i];
          if (field[i] == '"' && field[i + 1] == '"') ++i;
        }
        field = unquoted;
      }
      fields.push_back(field);
    }
    return fields;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (header.empty()) {
      header = split(line);
      continue;
    }
    const std::vector<std::string> fields = split(line);
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

// A coordinate gpsbabel printed with its 6 decimals against the float written: apart by at
// most the rounding to 6 decimals and half a unit in the last place of the float.
void ExpectPrinted(const std::string& printed, float written) {
  EXPECT_NEAR(std::stod(printed), written, 5e-7 + std::abs(written) * FLT_EPSILON) << printed;
}

TrackPoint Point(float latitude, float longitude, uint16_t year, uint8_t month, uint8_t day,
                 uint8_t hour, uint8_t minute, uint8_t second, float speed) {
  TrackPoint p;
  p.latitude = latitude;
  p.longitude = longitude;
  p.year = year;
  p.month = month;
  p.day = day;
  p.hour = hour;
  p.minute = minute;
  p.second = second;
  p.speed = speed;
  return p;
}

Waypoint NamedWaypoint(const std::u16string& name, float latitude, float longitude) {
  Waypoint w;
  w.latitude = latitude;
  w.longitude = longitude;
  for (size_t i = 0; i < name.size() && i < WAYPOINT_NAME_UNITS - 1; ++i) w.name[i] = name[i];
  return w;
}

// ---- the times ----

struct TimeCase {
  const char* text;
  bool valid;
  uint16_t year;  // the local date and time in TEST_ZONE
  uint8_t month, day, hour, minute, second;
};

TEST(GpxTime, IsoUtcTimesBecomeLocalTimesOfTheZone) {
  ZoneForTest zone;
  const TimeCase cases[] = {
      {"2024-01-15T10:00:00Z", true, 2024, 1, 15, 11, 0, 0},       // winter: UTC+1
      {"2024-07-15T10:00:00Z", true, 2024, 7, 15, 12, 0, 0},       // summer: UTC+2
      {"2024-12-31T23:30:00Z", true, 2025, 1, 1, 0, 30, 0},        // into the next year
      {"2024-02-29T12:00:00.750Z", true, 2024, 2, 29, 13, 0, 0},   // fraction dropped
      {"2024-07-15T12:00:00+02:00", true, 2024, 7, 15, 12, 0, 0},  // an offset applied
      {"2024-07-15T05:30:00-04:30", true, 2024, 7, 15, 12, 0, 0},
      {"2024-07-15T10:00:00", true, 2024, 7, 15, 12, 0, 0},  // no zone: UTC
      {"2023-02-29T12:00:00Z", false, 0, 0, 0, 0, 0, 0},     // no leap year
      {"2024-13-01T00:00:00Z", false, 0, 0, 0, 0, 0, 0},
      {"2024-01-01T24:00:00Z", false, 0, 0, 0, 0, 0, 0},
      {"2024-01-01 10:00:00Z", false, 0, 0, 0, 0, 0, 0},
      {"2024-01-01T10:00:00.Z", false, 0, 0, 0, 0, 0, 0},
      {"2024-01-01T10:00:00Zjunk", false, 0, 0, 0, 0, 0, 0},
      {"yesterday", false, 0, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0, 0},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.text);
    TrackPoint p = Point(1, 2, 1999, 9, 9, 9, 9, 9, 0);
    ASSERT_EQ(ParseGpxTime(c.text, p), c.valid);
    if (!c.valid) {
      EXPECT_EQ(p.year, 1999) << "a refused time leaves the point as it was";
      continue;
    }
    EXPECT_EQ(p.year, c.year);
    EXPECT_EQ(p.month, c.month);
    EXPECT_EQ(p.day, c.day);
    EXPECT_EQ(p.hour, c.hour);
    EXPECT_EQ(p.minute, c.minute);
    EXPECT_EQ(p.second, c.second);
  }
  // And back: the local times of the zone as UTC; a point without a date has no time.
  EXPECT_EQ(GpxUtcTime(Point(0, 0, 2024, 1, 15, 11, 0, 0, 0)), "2024-01-15T10:00:00Z");
  EXPECT_EQ(GpxUtcTime(Point(0, 0, 2024, 7, 15, 12, 0, 0, 0)), "2024-07-15T10:00:00Z");
  EXPECT_EQ(GpxUtcTime(Point(0, 0, 2025, 1, 1, 0, 30, 0, 0)), "2024-12-31T23:30:00Z");
  EXPECT_EQ(GpxUtcTime(Point(0, 0, 0, 0, 0, 0, 0, 0, 0)), "");
  EXPECT_EQ(GpxUtcTime(Point(0, 0, 2023, 2, 29, 0, 0, 0, 0)), "");
}

// ---- the commands ----

class GpxCommandsTest : public test::MapWindowTest {
 protected:
  GpxCommandsTest() {
    hui.CreateMenuBar(MENU_BAR_MAIN);
    g.tickerStop.store(1);
    g.mapDefinition.calibration = test::NorthUpCalibration();
    g.mapCalibrated.store(1);
  }
  ~GpxCommandsTest() override {
    trackEntryLimit.store(SIZE_MAX);
    wayEntryLimit.store(SIZE_MAX);
  }

  void TypeInPicker(const std::u16string& path) {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, path);
      h.PressButton(dialog, IDC_LOAD_OK);
    });
  }

  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream out(store.Path(name), std::ios::binary);
    out << text;
  }

  std::string ReadText(const std::string& name) {
    const std::vector<uint8_t> bytes = store.ReadBytes(name);
    return std::string(bytes.begin(), bytes.end());
  }

  // A track of three committed points and a pending fourth, a way of two vertices and two
  // stored waypoints, as the stores hold them.
  void FillStores() {
    {
      auto lock = LockTrackArrays();
      g.trackPoints = {Point(49.95f, 14.01f, 2024, 3, 30, 23, 59, 58, 0.0f),
                       Point(49.9512f, 14.0123f, 2024, 3, 31, 3, 0, 1, 12.5f),  // summer time
                       Point(-33.8688f, 151.2093f, 2024, 11, 2, 7, 5, 9, 3.25f),
                       Point(1, 1, 2024, 11, 2, 7, 5, 10, 1.0f)};
      g.trackPixels.assign(4, PixelPoint{});
      g.trackCount.store(3);
      g.trackPointPending.store(1);
    }
    {
      auto lock = LockWayArray();
      WayVertex a, b;
      a.latitude = 49.99f, a.longitude = 14.02f;
      b.latitude = 49.98f, b.longitude = -0.0001f;
      g.wayVertices = {a, b, WayVertex{}};
      g.wayCount.store(2);
    }
    // As if both came from files: an import that replaces them asks nothing.
    MarkTrackKept();
    MarkWayKept();
    std::vector<uint8_t> file(2 * WAYPOINT_SIZE);
    EncodeWaypoint(NamedWaypoint(u"Fuel & <food>", 49.97f, 14.05f), &file[0]);
    EncodeWaypoint(NamedWaypoint(u"Hütte \"Ost\"", 49.96f, 14.06f), &file[WAYPOINT_SIZE]);
    store.WriteBytes("waypoints.dat", file);
    LoadWaypoints();
    ASSERT_EQ(g.waypointCount.load(), 2);
  }

  std::vector<TrackPoint> Track() {
    auto lock = LockTrackArrays();
    return {g.trackPoints.begin(), g.trackPoints.begin() + g.trackCount.load()};
  }
  std::vector<WayVertex> Way() {
    auto lock = LockWayArray();
    return {g.wayVertices.begin(), g.wayVertices.begin() + g.wayCount.load()};
  }
  // The track and the way hold what they held before: each point's position and time.
  void ExpectTrackAndWayAre(const std::vector<TrackPoint>& trackBefore,
                            const std::vector<WayVertex>& wayBefore) {
    const std::vector<TrackPoint> track = Track();
    ASSERT_EQ(track.size(), trackBefore.size());
    for (size_t i = 0; i < track.size(); ++i) {
      EXPECT_EQ(track[i].latitude, trackBefore[i].latitude) << i;
      EXPECT_EQ(track[i].longitude, trackBefore[i].longitude) << i;
      EXPECT_EQ(track[i].second, trackBefore[i].second) << i;
    }
    const std::vector<WayVertex> way = Way();
    ASSERT_EQ(way.size(), wayBefore.size());
    for (size_t i = 0; i < way.size(); ++i) {
      EXPECT_EQ(way[i].latitude, wayBefore[i].latitude) << i;
      EXPECT_EQ(way[i].longitude, wayBefore[i].longitude) << i;
    }
  }
  std::vector<Waypoint> Waypoints() {
    auto lock = LockWaypointArray();
    return {g.waypoints.begin(), g.waypoints.begin() + g.waypointCount.load()};
  }

  ZoneForTest zone;
};

TEST_F(GpxCommandsTest, ExportWritesValidGpxThatGpsbabelReadsBackTheSame) {
  FillStores();
  hui.QueueSaveFileName(u"\\trip.");
  hui.Command(CMD_GPX_EXPORT);
  ASSERT_EQ(hui.FileDialogsAsked().size(), 1u);
  EXPECT_TRUE(hui.FileDialogsAsked()[0].save);
  EXPECT_EQ(hui.FileDialogsAsked()[0].filterName, u"GPX file");
  EXPECT_EQ(hui.FileDialogsAsked()[0].pattern, u"*.gpx");
  EXPECT_TRUE(hui.MessageBoxes().empty()) << WideToUtf8(hui.MessageBoxes()[0].text);
  ASSERT_TRUE(store.Exists("trip.gpx")) << "the name is completed as a track's";
  const std::string path = store.Path("trip.gpx");

  // Well-formed, and the structure: one trk of one trkseg of the three committed points with
  // their times and speeds, one rte of two rtept, two wpt with names.
  ASSERT_EQ(RunCommand("xmllint --noout '" + path + "' 2>&1").status, 0) << ReadText("trip.gpx");
  struct Count {
    const char* xpath;
    const char* expected;
  };
  const Count counts[] = {
      {"count(/*[local-name()='gpx'][@version='1.1'])", "1"},
      {"count(/*/*[local-name()='wpt']/*[local-name()='name'])", "2"},
      {"count(/*/*[local-name()='rte']/*[local-name()='rtept'])", "2"},
      {"count(/*/*[local-name()='trk']/*[local-name()='trkseg'])", "1"},
      {"count(//*[local-name()='trkpt']/*[local-name()='time'])", "3"},
      {"count(//*[local-name()='trkpt']/*[local-name()='extensions']//*[local-name()='speed'])",
       "3"},
      {"string(//*[local-name()='trkpt'][2]//*[local-name()='speed'])", "6.4306"},  // 12.5 kn
      {"namespace-uri(/*)", "http://www.topografix.com/GPX/1/1"},
  };
  for (const Count& c : counts) {
    const Output out =
        RunCommand("xmllint --xpath \"" + std::string(c.xpath) + "\" '" + path + "'");
    std::string value = out.text;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    EXPECT_EQ(value, c.expected) << c.xpath;
  }

  if (!HaveProgram("gpsbabel"))
    GTEST_SKIP() << "gpsbabel is not installed (scripts/install-deps.sh)";
  // gpsbabel prints positions with 6 decimals, and times in its local time: it runs in UTC.
  const auto track =
      ParseUnicsv(RunCommand("TZ=UTC gpsbabel -t -i gpx -f '" + path + "' -o unicsv -F -").text);
  const std::vector<TrackPoint> points = Track();
  struct Expected {
    const char* date;
    const char* time;
  };
  const Expected utc[] = {
      {"2024/03/30", "22:59:58"}, {"2024/03/31", "01:00:01"}, {"2024/11/02", "06:05:09"}};
  ASSERT_EQ(track.size(), 3u) << "the pending point is no committed one";
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectPrinted(track[i].at("Latitude"), points[i].latitude);
    ExpectPrinted(track[i].at("Longitude"), points[i].longitude);
    EXPECT_EQ(track[i].at("Date"), utc[i].date);
    EXPECT_EQ(track[i].at("Time"), utc[i].time);
  }
  const auto route =
      ParseUnicsv(RunCommand("TZ=UTC gpsbabel -r -i gpx -f '" + path + "' -o unicsv -F -").text);
  const std::vector<WayVertex> way = Way();
  ASSERT_EQ(route.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ExpectPrinted(route[i].at("Latitude"), way[i].latitude);
    ExpectPrinted(route[i].at("Longitude"), way[i].longitude);
  }
  const auto wpts =
      ParseUnicsv(RunCommand("TZ=UTC gpsbabel -i gpx -f '" + path + "' -o unicsv -F -").text);
  const std::vector<Waypoint> stored = Waypoints();
  ASSERT_EQ(wpts.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(wpts[i].at("Name"), WideToUtf8(stored[i].name));
    ExpectPrinted(wpts[i].at("Latitude"), stored[i].latitude);
    ExpectPrinted(wpts[i].at("Longitude"), stored[i].longitude);
  }

  // Our own reader gives the same points back to the last bit, speeds to 1e-4 knots.
  GpxFile read;
  ASSERT_EQ(ReadGpx(ReadText("trip.gpx"), read), GpxError::None);
  ASSERT_EQ(read.pathKind, GpxPathKind::Track);
  ASSERT_EQ(read.path.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.path[i].latitude, points[i].latitude);
    EXPECT_EQ(read.path[i].longitude, points[i].longitude);
    EXPECT_EQ(read.path[i].hour, points[i].hour);
    EXPECT_EQ(read.path[i].second, points[i].second);
    EXPECT_NEAR(read.path[i].speed, points[i].speed, 1e-4);
  }
}

TEST_F(GpxCommandsTest, ExportWithNothingToExportSaysSoAndWritesNothing) {
  hui.QueueSaveFileName(u"\\empty.gpx");
  hui.Command(CMD_GPX_EXPORT);
  EXPECT_TRUE(hui.FileDialogsAsked().empty());
  ASSERT_EQ(hui.MessageBoxes().size(), 1u);
  EXPECT_EQ(hui.MessageBoxes()[0].caption, GPX_EXPORT_CAPTION);
  EXPECT_FALSE(store.Exists("empty.gpx"));
}

// A CSV of known waypoints and one of a known track, turned into GPX 1.0 by gpsbabel; the
// import appends the waypoints behind the stored one and makes the track the track (Cancel)
// or the planned way (OK), every pixel on the current map.
TEST_F(GpxCommandsTest, FilesGpsbabelWritesFromAKnownCsvImportExactly) {
  if (!HaveProgram("gpsbabel"))
    GTEST_SKIP() << "gpsbabel is not installed (scripts/install-deps.sh)";
  struct Known {
    double latitude, longitude;
    const char* name;
  };
  const Known known[] = {{49.987654321, 14.012345678, "Alpha"},
                         {49.9, 14.1, "Beta Zwei"},
                         {-33.856784, 151.215297, "Opera"},
                         {0.000001, -0.000001, "Nearly Null Island"},
                         {49.5, 14.5, "Thirty-seven characters exactly here."}};
  std::string csv = "No,Latitude,Longitude,Name\n";
  for (size_t i = 0; i < std::size(known); ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "%zu,%.9f,%.9f,%s\n", i + 1, known[i].latitude,
                  known[i].longitude, known[i].name);
    csv += line;
  }
  WriteText("known.csv", csv);
  // Times in the CSV are UTC (gpsbabel runs in UTC, it reads them as its local time): 10:00:00
  // UTC on 1 July is 12:00:00 summer time here.
  WriteText("known-track.csv",
            "No,Latitude,Longitude,Date,Time\n"
            "1,49.950000000,14.010000000,2024/07/01,10:00:00\n"
            "2,49.951000000,14.011000000,2024/07/01,10:00:05\n"
            "3,49.952500000,14.012500000,2024/07/01,10:00:10\n");
  ASSERT_EQ(RunCommand("cd '" + store.root() +
                       "' && gpsbabel -i unicsv -f known.csv -o gpx -F in.gpx"
                       " && TZ=UTC gpsbabel -i unicsv -f known-track.csv -x transform,trk=wpt,del"
                       " -o gpx -F track.gpx")
                .status,
            0);

  // One waypoint is there before: its record stays first, byte for byte.
  std::vector<uint8_t> before(WAYPOINT_SIZE);
  EncodeWaypoint(NamedWaypoint(u"Home", 49.99f, 14.0f), before.data());
  store.WriteBytes("waypoints.dat", before);
  LoadWaypoints();

  TypeInPicker(u"\\in.gpx");
  hui.Command(CMD_GPX_IMPORT);
  EXPECT_TRUE(hui.MessageBoxes().empty()) << WideToUtf8(hui.MessageBoxes()[0].text);
  const std::vector<Waypoint> stored = Waypoints();
  ASSERT_EQ(stored.size(), 1 + std::size(known));
  const std::vector<uint8_t> file = store.ReadBytes("waypoints.dat");
  ASSERT_EQ(file.size(), stored.size() * WAYPOINT_SIZE);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), file.begin()));
  for (size_t i = 0; i < std::size(known); ++i) {
    SCOPED_TRACE(known[i].name);
    const Waypoint& w = stored[i + 1];
    EXPECT_EQ(w.latitude, static_cast<float>(known[i].latitude));
    EXPECT_EQ(w.longitude, static_cast<float>(known[i].longitude));
    EXPECT_EQ(WideToUtf8(w.name), known[i].name);
    int32_t x = 0, y = 0;
    PositionToPixel(g.mapDefinition.calibration, w.longitude, w.latitude, x, y);
    EXPECT_EQ(w.x, x);
    EXPECT_EQ(w.y, y);
  }

  struct PathCase {
    int answer;
    bool asWay;
  };
  for (const PathCase c : {PathCase{IDNO, false}, PathCase{IDYES, true}}) {
    SCOPED_TRACE(c.asWay ? "as the planned way" : "as the track");
    hui.ClearMessageBoxes();
    hui.QueueMessageBoxAnswer(c.answer);
    TypeInPicker(u"\\track.gpx");
    hui.Command(CMD_GPX_IMPORT);
    ASSERT_EQ(hui.MessageBoxes().size(), 1u) << "the question only";
    EXPECT_EQ(hui.MessageBoxes()[0].flags, MB_YESNOCANCEL);
    EXPECT_EQ(Waypoints().size(), 1 + std::size(known)) << "the track file has no waypoints";
    const float lat[] = {49.95f, 49.951f, 49.9525f};
    const float lon[] = {14.01f, 14.011f, 14.0125f};
    if (c.asWay) {
      const std::vector<WayVertex> way = Way();
      ASSERT_EQ(way.size(), 3u);
      EXPECT_EQ(g.showWay.load(), 1);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(way[i].latitude, lat[i]);
        EXPECT_EQ(way[i].longitude, lon[i]);
        int32_t x = 0, y = 0;
        PositionToPixel(g.mapDefinition.calibration, lon[i], lat[i], x, y);
        EXPECT_EQ(way[i].x, x);
        EXPECT_EQ(way[i].y, y);
      }
    } else {
      const std::vector<TrackPoint> track = Track();
      ASSERT_EQ(track.size(), 3u);
      EXPECT_EQ(g.showTrack.load(), 1);
      EXPECT_EQ(g.recordingTrack.load(), 0);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(track[i].latitude, lat[i]);
        EXPECT_EQ(track[i].longitude, lon[i]);
        EXPECT_EQ(track[i].year, 2024);
        EXPECT_EQ(track[i].month, 7);
        EXPECT_EQ(track[i].day, 1);
        EXPECT_EQ(track[i].hour, 12) << "10:00 UTC is 12:00 summer time";
        EXPECT_EQ(track[i].second, 5 * i);
        auto lock = LockTrackArrays();
        int32_t x = 0, y = 0;
        PositionToPixel(g.mapDefinition.calibration, lon[i], lat[i], x, y);
        EXPECT_EQ(g.trackPixels[i].x, x);
        EXPECT_EQ(g.trackPixels[i].y, y);
      }
    }
  }
}

TEST_F(GpxCommandsTest, ImportNeedsACalibratedMapAndItsMenuItemSaysSo) {
  g.mapCalibrated.store(0);
  UpdateMapMenus();
  EXPECT_EQ(hui.MenuEnabled(CMD_GPX_IMPORT), false);
  EXPECT_EQ(hui.MenuEnabled(CMD_GPX_EXPORT), true);
  TypeInPicker(u"\\in.gpx");
  hui.Command(CMD_GPX_IMPORT);
  EXPECT_TRUE(hui.DialogsOpened().empty()) << "no picker on an uncalibrated map";
  g.mapCalibrated.store(1);
  UpdateMapMenus();
  EXPECT_EQ(hui.MenuEnabled(CMD_GPX_IMPORT), true);
}

// ---- bad input ----

std::string Gpx(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">" +
         body + "</gpx>\n";
}

std::string ManyWaypoints(size_t count) {
  std::string body;
  body.reserve(count * 40);
  for (size_t i = 0; i < count; ++i) body += "<wpt lat=\"50\" lon=\"14\"><name>w</name></wpt>";
  return Gpx(body);
}

struct BadCase {
  const char* legend;
  std::string text;
  GpxError error;
};

std::vector<BadCase> BadCases() {
  const std::string good = "<wpt lat=\"50\" lon=\"14\"><name>fine</name></wpt>";
  const std::string track = "<trk><trkseg><trkpt lat=\"50\" lon=\"14\"/></trkseg></trk>";
  return {
      {"not XML at all", "lat,lon\n50,14\n", GpxError::NotXml},
      {"XML cut off", Gpx(good).substr(0, 80), GpxError::NotXml},
      {"an empty file", "", GpxError::NotXml},
      {"XML but KML", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark/></kml>",
       GpxError::NotGpx},
      {"gpx in a foreign namespace", "<gpx xmlns=\"http://example.com/not-gpx\">" + good + "</gpx>",
       GpxError::NotGpx},
      {"more than 100000 points", ManyWaypoints(GPX_MAX_POINTS + 1), GpxError::TooManyPoints},
      {"latitude 90.5", Gpx(good + "<wpt lat=\"90.5\" lon=\"14\"/>"),
       GpxError::CoordinateOutOfRange},
      {"longitude -180.01 in a track",
       Gpx(good + "<trk><trkseg><trkpt lat=\"0\" lon=\"-180.01\"/></trkseg></trk>"),
       GpxError::CoordinateOutOfRange},
      {"a route point with no longitude", Gpx(good + "<rte><rtept lat=\"1\"/></rte>"),
       GpxError::CoordinateOutOfRange},
      {"a latitude that is no number", Gpx(good + "<wpt lat=\"50N\" lon=\"14\"/>"),
       GpxError::CoordinateOutOfRange},
      {"NaN", Gpx(good + "<wpt lat=\"nan\" lon=\"14\"/>"), GpxError::CoordinateOutOfRange},
      {"a bad point in the second track, which is not taken",
       Gpx(good + track + "<trk><trkseg><trkpt lat=\"500\" lon=\"14\"/></trkseg></trk>"),
       GpxError::CoordinateOutOfRange},
      {"a track time in no known form",
       Gpx(good +
           "<trk><trkseg><trkpt lat=\"50\" lon=\"14\"><time>noon</time></trkpt></trkseg></trk>"),
       GpxError::BadTime},
  };
}

// A name longer than a record holds is cut as the Waypoint name dialog cuts a typed one: to
// 37 units, a character of two units (an emoji) kept whole or left out; the cut names are
// counted.
TEST(GpxRead, LongNamesAreCutTo37UnitsNeverThroughACharacter) {
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, two units
  const std::u16string wideSmile = u"\U0001F600";
  const std::string n35(35, 'n'), n36(36, 'n');
  struct Case {
    const char* legend;
    std::string name;
    std::u16string read;
    bool cut;
  } cases[] = {
      {"37 letters", std::string(37, 'n'), std::u16string(37, u'n'), false},
      {"38 letters", std::string(38, 'n'), std::u16string(37, u'n'), true},
      {"36 letters, an emoji, two letters", n36 + smile + "ab", std::u16string(36, u'n'), true},
      {"35 letters, an emoji, two letters", n35 + smile + "ab",
       std::u16string(35, u'n') + wideSmile, true},
      {"35 letters and an emoji", n35 + smile, std::u16string(35, u'n') + wideSmile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    GpxFile file;
    ASSERT_EQ(ReadGpx(Gpx("<wpt lat=\"1\" lon=\"2\"><name>" + c.name + "</name></wpt>"), file),
              GpxError::None);
    ASSERT_EQ(file.waypoints.size(), 1u);
    const Waypoint& w = file.waypoints[0];
    EXPECT_EQ(std::u16string(w.name), c.read);
    for (size_t i = c.read.size(); i < WAYPOINT_NAME_UNITS; ++i) EXPECT_EQ(w.name[i], 0) << i;
    EXPECT_EQ(file.namesCut, c.cut ? 1u : 0u);
  }
}

TEST(GpxRead, TheLimitsAreInclusive) {
  GpxFile file;
  EXPECT_EQ(ReadGpx(ManyWaypoints(GPX_MAX_POINTS), file), GpxError::None);
  EXPECT_EQ(file.waypoints.size(), GPX_MAX_POINTS);
  EXPECT_EQ(ReadGpx(Gpx("<wpt lat=\"-90\" lon=\"180\"><name>Thirty-seven characters exactly "
                        "here.</name></wpt><wpt lat=\"90\" lon=\"-180\"/>"),
                    file),
            GpxError::None);
  ASSERT_EQ(file.waypoints.size(), 2u);
  EXPECT_EQ(std::u16string(file.waypoints[1].name), u"WPT 2") << "a nameless waypoint";
  EXPECT_EQ(file.pathKind, GpxPathKind::None);
}

// A speed that is no usable speed is taken as none, as a missing one is: never an infinite or
// negative speed in the track (a float cannot hold 12.3e56 m/s; the cast would make it
// infinite), and names decoded from bytes that are no UTF-8 keep no hidden character.
TEST(GpxRead, SpeedsNoFloatCanHoldAndBadUtf8AreTakenSafely) {
  struct Case {
    const char* legend;
    const char* speed;
    float knots;
  } cases[] = {
      {"12.5 knots", "6.4306", 12.5f},
      {"beyond any float", "12.3E56", 0.0f},
      {"negative", "-3", 0.0f},
      {"no number", "fast", 0.0f},
      {"infinite", "inf", 0.0f},
      {"a number with more after it", "5E31.26", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    GpxFile file;
    ASSERT_EQ(ReadGpx(Gpx(std::string("<trk><trkseg><trkpt lat=\"50\" lon=\"14\"><speed>") +
                          c.speed + "</speed></trkpt></trkseg></trk>"),
                      file),
              GpxError::None);
    ASSERT_EQ(file.path.size(), 1u);
    EXPECT_NEAR(file.path[0].speed, c.knots, 1e-3);
  }
  GpxFile file;
  // An overlong line feed and an overlong terminator: each byte a replacement character.
  ASSERT_EQ(ReadGpx(Gpx("<wpt lat=\"1\" lon=\"2\"><name>a\xc0\x8a" "b\xe0\x80\x80</name></wpt>"), file),
            GpxError::None);
  ASSERT_EQ(file.waypoints.size(), 1u);
  EXPECT_EQ(std::u16string(file.waypoints[0].name), u"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD");
}

// Whatever speed a track file held is written as a decimal that reads back: the largest float
// whole (not cut to the first 31 characters), and no "nan" or "inf", which no reader takes.
TEST(GpxWrite, EverySpeedAFloatCanHoldIsWrittenWholeOrLeftOut) {
  const float speeds[] = {std::numeric_limits<float>::max(), std::nanf(""),
                          std::numeric_limits<float>::infinity(), -1.0f, 12.5f};
  GpxContents contents;
  for (float speed : speeds) {
    TrackPoint p;
    p.latitude = 50.0f;
    p.longitude = 14.0f;
    p.speed = speed;
    contents.track.push_back(p);
  }
  const std::string text = WriteGpx(contents);
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  GpxFile file;
  ASSERT_EQ(ReadGpx(text, file), GpxError::None);
  ASSERT_EQ(file.path.size(), std::size(speeds));
  EXPECT_NEAR(file.path[0].speed / std::numeric_limits<float>::max(), 1.0, 1e-6);
  EXPECT_EQ(file.path[1].speed, 0.0f);
  EXPECT_EQ(file.path[2].speed, 0.0f);
  EXPECT_EQ(file.path[3].speed, 0.0f);
  EXPECT_NEAR(file.path[4].speed, 12.5f, 1e-4);
}

// A path the memory cannot hold is refused with a box; the track, its recording and the way
// stay as they were.
TEST_F(GpxCommandsTest, APathWithoutMemoryChangesNeitherTheTrackNorTheWay) {
  FillStores();
  g.showTrack.store(1);
  g.recordingTrack.store(1);
  g.showWay.store(1);
  const std::vector<TrackPoint> trackBefore = Track();
  const std::vector<WayVertex> wayBefore = Way();
  WriteText("three.gpx",
            "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
            "<trkpt lat=\"49.95\" lon=\"14.01\"/><trkpt lat=\"49.951\" lon=\"14.011\"/>"
            "<trkpt lat=\"49.9525\" lon=\"14.0125\"/></trkseg></trk></gpx>");
  trackEntryLimit.store(2);
  wayEntryLimit.store(4);  // 3 vertices need room for 5
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "as the planned way" : "as the track");
    hui.ClearMessageBoxes();
    hui.QueueMessageBoxAnswer(answer);
    TypeInPicker(u"\\three.gpx");
    hui.Command(CMD_GPX_IMPORT);
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u) << "the question and the refusal";
    EXPECT_EQ(boxes[1].text, u"Memory alloc error!!");
    EXPECT_EQ(boxes[1].caption, GPX_IMPORT_CAPTION);
    EXPECT_EQ(g.recordingTrack.load(), 1);
    EXPECT_EQ(g.showTrack.load(), 1);
    EXPECT_EQ(g.showWay.load(), 1);
    EXPECT_EQ(g.workerPaused.load(), 0);
    ExpectTrackAndWayAre(trackBefore, wayBefore);
  }
}

// The import keeps every waypoint, names cut to fit, and says how many names it cut.
TEST_F(GpxCommandsTest, ImportSaysHowManyNamesItCut) {
  const std::string longName(40, 'L');
  struct Case {
    const char* legend;
    int longNames;
    const char16_t* message;  // nullptr: no box
  } cases[] = {
      {"none cut", 0, nullptr},
      {"one cut", 1, u"1 waypoint name was cut to 37 characters."},
      {"three cut", 3, u"3 waypoint names were cut to 37 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::filesystem::remove(store.Path("waypoints.dat"));
    LoadWaypoints();
    hui.ClearMessageBoxes();
    std::string points = "<wpt lat=\"49.97\" lon=\"14.05\"><name>Short</name></wpt>";
    for (int i = 0; i < c.longNames; ++i)
      points += "<wpt lat=\"49.96\" lon=\"14.06\"><name>" + longName + "</name></wpt>";
    WriteText("cut.gpx", Gpx(points));
    TypeInPicker(u"\\cut.gpx");
    hui.Command(CMD_GPX_IMPORT);
    const std::vector<Waypoint> stored = Waypoints();
    ASSERT_EQ(stored.size(), static_cast<size_t>(1 + c.longNames));
    for (int i = 0; i < c.longNames; ++i)
      EXPECT_EQ(std::u16string(stored[1 + i].name), std::u16string(37, u'L'));
    if (c.message == nullptr) {
      EXPECT_TRUE(hui.MessageBoxes().empty());
    } else {
      ASSERT_EQ(hui.MessageBoxes().size(), 1u);
      EXPECT_EQ(hui.MessageBoxes()[0].text, c.message);
      EXPECT_EQ(hui.MessageBoxes()[0].caption, GPX_IMPORT_CAPTION);
    }
  }
}

TEST_F(GpxCommandsTest, BadFilesGetTheirMessageAndChangeNothing) {
  FillStores();
  const std::vector<uint8_t> waypointsBefore = store.ReadBytes("waypoints.dat");
  const std::vector<TrackPoint> trackBefore = Track();
  const std::vector<WayVertex> wayBefore = Way();
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.legend);
    // The reader alone refuses it whole.
    GpxFile read;
    EXPECT_EQ(ReadGpx(c.text, read), c.error);
    EXPECT_TRUE(read.waypoints.empty() && read.path.empty());

    WriteText("bad.gpx", c.text);
    hui.ClearMessageBoxes();
    TypeInPicker(u"\\bad.gpx");
    hui.Command(CMD_GPX_IMPORT);
    ASSERT_EQ(hui.MessageBoxes().size(), 1u);
    EXPECT_EQ(hui.MessageBoxes()[0].text, GpxErrorText(c.error));
    EXPECT_EQ(hui.MessageBoxes()[0].caption, GPX_IMPORT_CAPTION);
    EXPECT_EQ(hui.MessageBoxes()[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(store.ReadBytes("waypoints.dat"), waypointsBefore);
    EXPECT_EQ(g.waypointCount.load(), 2);
    ExpectTrackAndWayAre(trackBefore, wayBefore);
  }
}

// ---- the import's question, a file with both paths, long names ----

const std::string THREE_TRACK_POINTS =
    "<trk><trkseg><trkpt lat=\"49.95\" lon=\"14.01\"/><trkpt lat=\"49.951\" lon=\"14.011\"/>"
    "<trkpt lat=\"49.9525\" lon=\"14.0125\"/></trkseg></trk>";

// "Cancel", Escape and the close box all answer IDCANCEL: nothing of the file is taken, not
// even its waypoints, and the recording goes on.
TEST_F(GpxCommandsTest, ImportAsksWayTrackOrCancelAndCancelChangesNothing) {
  FillStores();
  g.showTrack.store(1);
  g.recordingTrack.store(1);
  const std::vector<uint8_t> waypointsBefore = store.ReadBytes("waypoints.dat");
  const std::vector<TrackPoint> trackBefore = Track();
  const std::vector<WayVertex> wayBefore = Way();
  for (const std::string& path :
       {THREE_TRACK_POINTS, std::string("<rte><rtept lat=\"49.95\" lon=\"14.01\"/></rte>")}) {
    const bool track = path.starts_with("<trk>");
    SCOPED_TRACE(track ? "a track" : "a route");
    WriteText("one.gpx", Gpx("<wpt lat=\"50\" lon=\"14\"><name>New</name></wpt>" + path));
    hui.ClearMessageBoxes();
    hui.QueueMessageBoxAnswer(IDCANCEL);
    TypeInPicker(u"\\one.gpx");
    hui.Command(CMD_GPX_IMPORT);
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "the question only";
    EXPECT_EQ(boxes[0].caption, GPX_IMPORT_CAPTION);
    EXPECT_EQ(boxes[0].text, track ? u"The file holds a track.\nImport it as the planned way or "
                                     u"as the track?"
                                   : u"The file holds a route.\nImport it as the planned way or "
                                     u"as the track?");
    EXPECT_EQ(boxes[0].flags, MB_YESNOCANCEL);
    EXPECT_EQ(boxes[0].buttons, (std::vector<std::u16string>{u"Way", u"Track", u"Cancel"}));
    EXPECT_EQ(store.ReadBytes("waypoints.dat"), waypointsBefore);
    EXPECT_EQ(g.waypointCount.load(), 2);
    EXPECT_EQ(g.recordingTrack.load(), 1);
    EXPECT_EQ(g.workerPaused.load(), 0);
    ExpectTrackAndWayAre(trackBefore, wayBefore);
  }
}

// The program's own export holds the track and the planned way: importing it gives both back,
// the track to the track and the route to the way, and asks nothing.
TEST_F(GpxCommandsTest, AFileWithATrackAndARouteImportsBothWithoutAsking) {
  FillStores();
  const std::vector<TrackPoint> exportedTrack = Track();
  const std::vector<WayVertex> exportedWay = Way();
  hui.QueueSaveFileName(u"\\both.gpx");
  hui.Command(CMD_GPX_EXPORT);
  ASSERT_TRUE(store.Exists("both.gpx"));
  // Other things in the stores, to be replaced.
  WriteText("other.gpx", Gpx("<rte><rtept lat=\"1\" lon=\"2\"/></rte>"));
  hui.QueueMessageBoxAnswer(IDNO);  // "Track"
  TypeInPicker(u"\\other.gpx");
  hui.Command(CMD_GPX_IMPORT);
  ASSERT_EQ(Track().size(), 1u);
  hui.QueueMessageBoxAnswer(IDYES);  // "Way"
  TypeInPicker(u"\\other.gpx");
  hui.Command(CMD_GPX_IMPORT);
  ASSERT_EQ(Way().size(), 1u);
  g.recordingTrack.store(1);

  hui.ClearMessageBoxes();
  TypeInPicker(u"\\both.gpx");
  hui.Command(CMD_GPX_IMPORT);
  EXPECT_TRUE(hui.MessageBoxes().empty()) << WideToUtf8(hui.MessageBoxes()[0].text);
  const std::vector<TrackPoint> track = Track();
  ASSERT_EQ(track.size(), exportedTrack.size());
  for (size_t i = 0; i < track.size(); ++i) {
    EXPECT_EQ(track[i].latitude, exportedTrack[i].latitude) << i;
    EXPECT_EQ(track[i].longitude, exportedTrack[i].longitude) << i;
    EXPECT_EQ(track[i].second, exportedTrack[i].second) << i;
  }
  const std::vector<WayVertex> way = Way();
  ASSERT_EQ(way.size(), exportedWay.size());
  for (size_t i = 0; i < way.size(); ++i) {
    EXPECT_EQ(way[i].latitude, exportedWay[i].latitude) << i;
    EXPECT_EQ(way[i].longitude, exportedWay[i].longitude) << i;
    int32_t x = 0, y = 0;
    PositionToPixel(g.mapDefinition.calibration, way[i].longitude, way[i].latitude, x, y);
    EXPECT_EQ(way[i].x, x) << i;
  }
  EXPECT_EQ(g.showTrack.load(), 1);
  EXPECT_EQ(g.showWay.load(), 1);
  EXPECT_EQ(g.recordingTrack.load(), 0) << "the track is replaced as Load replaces it";
  EXPECT_EQ(g.waypointCount.load(), 4) << "the two waypoints come in again";
}

// A name longer than a waypoint keeps is cut as the Waypoint name dialog cuts a typed one, and
// the import says how many it cut; the rest of the file comes in.
TEST_F(GpxCommandsTest, LongWaypointNamesAreCutAndCounted) {
  const std::u16string forty = u"Forty characters of a waypoint name here";
  ASSERT_EQ(forty.size(), 40u);
  struct Case {
    std::string body;
    size_t cut;
    const char16_t* box;  // nullptr: none
  };
  const Case cases[] = {
      {"<wpt lat=\"50\" lon=\"14\"><name>" + WideToUtf8(forty) + "</name></wpt>" +
           "<wpt lat=\"50.1\" lon=\"14\"><name>Short</name></wpt>",
       1, u"1 waypoint name was cut to 37 characters."},
      {"<wpt lat=\"50\" lon=\"14\"><name>Thirty-eight characters exactly here..</name></wpt>"
       "<wpt lat=\"50.1\" lon=\"14\"><name>" +
           WideToUtf8(forty) + "</name></wpt>",
       2, u"2 waypoint names were cut to 37 characters."},
      {"<wpt lat=\"50\" lon=\"14\"><name>Thirty-seven characters exactly here.</name></wpt>"
       "<wpt lat=\"50.1\" lon=\"14\"/>",
       0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    GpxFile read;
    ASSERT_EQ(ReadGpx(Gpx(c.body), read), GpxError::None);
    EXPECT_EQ(read.namesCut, c.cut);
    ASSERT_EQ(read.waypoints.size(), 2u);

    store.WriteBytes("waypoints.dat", {});
    LoadWaypoints();
    WriteText("long.gpx", Gpx(c.body));
    hui.ClearMessageBoxes();
    TypeInPicker(u"\\long.gpx");
    hui.Command(CMD_GPX_IMPORT);
    const std::vector<MessageBoxRecord> boxes = hui.MessageBoxes();
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].caption, GPX_IMPORT_CAPTION);
      EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONINFORMATION);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    const std::vector<Waypoint> stored = Waypoints();
    ASSERT_EQ(stored.size(), 2u);
    const std::vector<uint8_t> file = store.ReadBytes("waypoints.dat");
    ASSERT_EQ(file.size(), 2 * WAYPOINT_SIZE);
    for (size_t k = 0; k < 2; ++k) {
      const std::u16string name = stored[k].name;
      EXPECT_LE(name.size(), 37u);
      // The cut name's record holds 0 units after it, as every record the program writes.
      for (size_t u = name.size(); u < WAYPOINT_NAME_UNITS; ++u) EXPECT_EQ(stored[k].name[u], 0);
    }
  }
  // The first case's names exactly.
  GpxFile read;
  ASSERT_EQ(ReadGpx(Gpx(cases[0].body), read), GpxError::None);
  EXPECT_EQ(std::u16string(read.waypoints[0].name), forty.substr(0, 37));
  EXPECT_EQ(std::u16string(read.waypoints[1].name), u"Short");
}

}  // namespace
}  // namespace vm
