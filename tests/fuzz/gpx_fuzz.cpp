// Fuzz target of the GPX reader: the bytes read as a GPX file, and what the reader gives
// checked against its promises (all or nothing, counts within the limit, positions in range,
// names that fit a waypoint record, dates that are real ones), then written back as GPX and
// read again, which must give the same points, names, times and, to the written precision,
// speeds. Times are taken in UTC here (TZ set before the first input), so that the way back is
// exact and does not depend on the machine's zone.
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length of its
// first bytes and with every byte of them replaced by each of the characters that steer the
// reading. Run under AddressSanitizer and UndefinedBehaviorSanitizer, any read outside the
// text stops it.
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "navdata/gpx.h"
#include "platform/wide.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

bool IsRealDate(const vm::TrackPoint& p) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= days[p.month - 1] &&
         p.hour < 24 && p.minute < 60 && p.second < 61;
}

void CheckPoint(const vm::TrackPoint& p) {
  Check(p.latitude >= -90.0f && p.latitude <= 90.0f, "a latitude beyond the poles");
  Check(p.longitude >= -180.0f && p.longitude <= 180.0f, "a longitude beyond the date line");
  Check(std::isfinite(p.speed) && p.speed >= 0.0f, "a speed that is no speed");
  const bool noTime = p.year == 0 && p.month == 0 && p.day == 0 && p.hour == 0 &&
                      p.minute == 0 && p.second == 0;
  Check(noTime || IsRealDate(p), "a date that is no real one");
}

size_t NameLength(const vm::Waypoint& w) {
  return vm::WideLength(w.name, vm::WAYPOINT_NAME_UNITS);
}

void CheckWaypoint(const vm::Waypoint& w) {
  Check(w.latitude >= -90.0f && w.latitude <= 90.0f, "a waypoint beyond the poles");
  Check(w.longitude >= -180.0f && w.longitude <= 180.0f, "a waypoint beyond the date line");
  const size_t n = NameLength(w);
  Check(n >= 1 && n <= 37, "a waypoint name empty or longer than its record allows");
  for (size_t i = n; i < vm::WAYPOINT_NAME_UNITS; ++i)
    Check(w.name[i] == 0, "a waypoint name with units after its terminator");
  Check(w.name[n - 1] < 0xD800 || w.name[n - 1] > 0xDBFF, "a waypoint name ending in half a character");
  Check(w.x == 0 && w.y == 0, "a pixel given by the reader");
}

bool SamePoint(const vm::TrackPoint& a, const vm::TrackPoint& b) {
  // The speed is written in metres per second to four decimals: within half of that.
  const double tolerance = 0.00005 / (1852.0 / 3600.0) + std::fabs(a.speed) * 1e-6;
  return a.latitude == b.latitude && a.longitude == b.longitude && a.year == b.year &&
         a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && std::fabs(double(a.speed) - double(b.speed)) <= tolerance;
}

void OneInput(const uint8_t* data, size_t size) {
  static const bool utc = [] {
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
  }();
  (void)utc;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  vm::GpxFile file;
  const vm::GpxError error = vm::ReadGpx(text, file);
  if (error != vm::GpxError::None) {
    Check(file.waypoints.empty() && file.path.empty() && file.pathKind == vm::GpxPathKind::None,
          "something read from a refused file");
    Check(vm::GpxErrorText(error) != nullptr, "a refusal without a message");
    return;
  }
  Check((file.pathKind == vm::GpxPathKind::None) <= file.path.empty(),
        "path points without a track or route");
  Check(file.waypoints.size() + file.path.size() <= vm::GPX_MAX_POINTS, "too many points taken");
  for (const vm::Waypoint& w : file.waypoints) CheckWaypoint(w);
  for (const vm::TrackPoint& p : file.path) CheckPoint(p);

  // What was read, written and read again.
  vm::GpxContents contents;
  contents.waypoints = file.waypoints;
  if (file.pathKind == vm::GpxPathKind::Track) {
    contents.track = file.path;
  } else {
    for (const vm::TrackPoint& p : file.path) {
      vm::WayVertex v;
      v.latitude = p.latitude;
      v.longitude = p.longitude;
      contents.way.push_back(v);
    }
  }
  const std::string written = vm::WriteGpx(contents);
  vm::GpxFile again;
  Check(vm::ReadGpx(written, again) == vm::GpxError::None, "a file written cannot be read back");
  Check(again.waypoints.size() == file.waypoints.size(), "waypoints lost on the way back");
  for (size_t i = 0; i < file.waypoints.size(); ++i) {
    const vm::Waypoint &a = file.waypoints[i], &b = again.waypoints[i];
    Check(a.latitude == b.latitude && a.longitude == b.longitude, "a waypoint moved");
    Check(std::u16string_view(a.name, NameLength(a)) == std::u16string_view(b.name, NameLength(b)),
          "a waypoint renamed");
  }
  if (file.path.empty()) return;  // an empty track or route is left out of the file written
  Check(again.path.size() == file.path.size(), "path points lost on the way back");
  for (size_t i = 0; i < file.path.size(); ++i) {
    if (file.pathKind == vm::GpxPathKind::Track) {
      Check(again.pathKind == vm::GpxPathKind::Track, "a track written back as no track");
      Check(SamePoint(file.path[i], again.path[i]), "a track point changed on the way back");
    } else {
      Check(again.path[i].latitude == file.path[i].latitude &&
                again.path[i].longitude == file.path[i].longitude,
            "a route point moved");
    }
  }
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("gpx_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "gpx_fuzz", {}, 64, 64,
                                                {'<', '>', '"', '/', '.', '-', ':', 0}, OneInput))
