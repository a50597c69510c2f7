#include "navdata/gpx.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "core/cooperation.h"
#include "core/dialog_helpers.h"
#include "core/file_pickers.h"
#include "core/nav_locks.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "navdata/data_files.h"
#include "navdata/store_arrays.h"
#include "navdata/track_store.h"
#include "navdata/unsaved_data.h"
#include "navdata/way_store.h"
#include "navdata/waypoint_store.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace vm {

namespace {

constexpr WChar GPX_FILTER[] = u"GPX file\0*.gpx\0";

constexpr const char* GPX_1_1_NAMESPACE = "http://www.topografix.com/GPX/1/1";
constexpr const char* GPX_1_0_NAMESPACE = "http://www.topografix.com/GPX/1/0";
constexpr const char* TRACK_POINT_EXTENSION_NAMESPACE =
    "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";

// Metres per second in one knot (an international nautical mile, 1852 m, per hour).
constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;

// ---- writing ----

// The shortest decimal text that reads back as the same float, never in exponent notation
// (xsd:decimal has none).
std::string DecimalText(float value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string SpeedText(double metresPerSecond) {
  // Room for the largest float (39 digits) with its four decimals.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", metresPerSecond);
  return buffer;
}

void SetPosition(pugi::xml_node node, float latitude, float longitude) {
  node.append_attribute("lat").set_value(DecimalText(latitude).c_str());
  node.append_attribute("lon").set_value(DecimalText(longitude).c_str());
}

// ---- reading ----

// An element's name without its namespace prefix: "gpxtpx:speed" is "speed".
std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LocalName(child) == localName) return child;
  return {};
}

std::string_view Trimmed(std::string_view text) {
  const char* space = " \t\r\n";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A whole attribute as a finite number; false for a missing, empty or partly numeric one.
bool NumberAttribute(const pugi::xml_node& node, const char* name, double& value) {
  const std::string_view text = Trimmed(node.attribute(name).value());
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         std::isfinite(value);
}

bool ReadPosition(const pugi::xml_node& node, float& latitude, float& longitude) {
  double lat = 0, lon = 0;
  if (!NumberAttribute(node, "lat", lat) || !NumberAttribute(node, "lon", lon)) return false;
  if (lat < -90.0 || lat > 90.0 || lon < -180.0 || lon > 180.0) return false;
  latitude = static_cast<float>(lat);
  longitude = static_cast<float>(lon);
  return true;
}

// The speed of a point in knots: Garmin's TrackPointExtension (v1 or v2) <speed> under
// <extensions>, or GPX 1.0's own <speed>; both in metres per second. 0 when there is none.
float ReadSpeed(const pugi::xml_node& point) {
  pugi::xml_node speed = Child(point, "speed");
  if (!speed) {
    if (pugi::xml_node extensions = Child(point, "extensions")) {
      for (pugi::xml_node e : extensions.children()) {
        speed = LocalName(e) == "speed" ? e : Child(e, "speed");
        if (speed) break;
      }
    }
  }
  if (!speed) return 0.0f;
  const std::string_view text = Trimmed(speed.child_value());
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      !std::isfinite(value) || value < 0)
    return 0.0f;
  // A speed no float can hold is as good as none: cast, it would become infinite.
  const double knots = value / METRES_PER_SECOND_PER_KNOT;
  if (knots > std::numeric_limits<float>::max()) return 0.0f;
  return static_cast<float>(knots);
}

// One <trkpt> or <rtept>.
GpxError ReadPathPoint(const pugi::xml_node& node, TrackPoint& point) {
  if (!ReadPosition(node, point.latitude, point.longitude)) return GpxError::CoordinateOutOfRange;
  if (pugi::xml_node time = Child(node, "time")) {
    if (!ParseGpxTime(Trimmed(time.child_value()), point)) return GpxError::BadTime;
  }
  point.speed = ReadSpeed(node);
  return GpxError::None;
}

// One <wpt>; `cut` is set when its name was longer than a waypoint keeps and was cut as the
// Waypoint name dialog cuts a typed one.
GpxError ReadWaypoint(const pugi::xml_node& node, size_t number, Waypoint& waypoint, bool& cut) {
  if (!ReadPosition(node, waypoint.latitude, waypoint.longitude))
    return GpxError::CoordinateOutOfRange;
  std::u16string name = Utf8ToWide(Trimmed(Child(node, "name").child_value()));
  // A waypoint without a name still needs one to be told apart in the Waypoints list.
  if (name.empty()) name = Utf8ToWide("WPT " + std::to_string(number));
  // The units after the terminator stay 0, as in every record the program writes.
  cut = SetWaypointName(waypoint, name.data(), name.size());
  return GpxError::None;
}

bool IsGpxRoot(const pugi::xml_node& root) {
  if (!root || LocalName(root) != "gpx") return false;
  // The namespace of the root's own prefix, or the default one.
  std::string_view name = root.name();
  const size_t colon = name.find(':');
  const std::string attribute =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  const pugi::xml_attribute ns = root.attribute(attribute.c_str());
  // A file without any namespace declaration is taken as GPX too: older writers leave it out.
  if (!ns) return colon == std::string_view::npos;
  const std::string_view uri = ns.value();
  return uri == GPX_1_1_NAMESPACE || uri == GPX_1_0_NAMESPACE;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian), after H. Hinnant's
// days_from_civil: the year is counted from March, so the leap day ends it.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// `count` decimal digits at `at` into `value`.
bool Digits(std::string_view text, size_t at, size_t count, unsigned& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

// The file's bytes, or false (with a box) when it cannot be had.
bool ReadWholeFile(const WChar* path, std::string& text, GpxError& error) {
  File file;
  if (!file.Open(path, OpenMode::ReadExisting)) {
    ShowStoreError(u"File does not exist !!!", GPX_IMPORT_CAPTION);
    return false;
  }
  const int64_t size = file.Size();
  if (size < 0) {
    ShowStoreError(u"File read error !!!", u"Disk error");
    return false;
  }
  if (static_cast<uint64_t>(size) > GPX_MAX_FILE_BYTES) {
    error = GpxError::TooLarge;
    return true;
  }
  try {
    text.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    ShowStoreError(u"Memory alloc error!!", GPX_IMPORT_CAPTION);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const size_t got = file.Read(text.data() + done, text.size() - done);
    if (got == 0) {
      ShowStoreError(u"File read error !!!", u"Disk error");
      return false;
    }
    done += got;
  }
  return true;
}

// The path made the planned way (positions only), with pixels for the current map.
bool ReplaceWay(const std::vector<TrackPoint>& path) {
  std::vector<WayVertex> vertices;
  if (!ResizeStoreArray(vertices, path.size(), wayEntryLimit.load())) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    vertices[i].latitude = path[i].latitude;
    vertices[i].longitude = path[i].longitude;
  }
  const WorkerPause pause;
  const bool replaced = ReplaceWayVertices(std::move(vertices));
  if (replaced) g.showWay.store(1);
  return replaced;
}

// The path made the track, as "Load" of the "Track" menu makes a file the track.
bool ReplaceTrack(const std::vector<TrackPoint>& path) {
  const int32_t wasRecording = g.recordingTrack.load();
  const int32_t wasShown = g.showTrack.load();
  // The flags first: the worker stops extending the track, then finishes the cycle it is in.
  g.trackPointPending.store(0);
  g.recordingTrack.store(0);
  g.showTrack.store(1);
  const WorkerKeptOut keptOut;
  const bool replaced = ReplaceTrackPoints(path);
  if (!replaced) {
    // The track stays, and so does its recording.
    g.showTrack.store(wasShown);
    g.recordingTrack.store(wasRecording);
  }
  return replaced;
}

}  // namespace

const WChar* GpxErrorText(GpxError error) {
  switch (error) {
    case GpxError::None:
      return nullptr;
    case GpxError::TooLarge:
      return u"GPX file too large (at most 64 MB) !!!";
    case GpxError::NotXml:
      return u"Not a GPX file: the text is not XML !!!";
    case GpxError::NotGpx:
      return u"Not a GPX file: no GPX 1.1 or 1.0 <gpx> element !!!";
    case GpxError::TooManyPoints:
      return u"Too many points in the file (at most 100000) !!!";
    case GpxError::CoordinateOutOfRange:
      return u"Coordinates missing or out of range !!!";
    case GpxError::BadTime:
      return u"Time not in ISO 8601 form !!!";
  }
  return nullptr;
}

std::string GpxUtcTime(const TrackPoint& point) {
  if (point.year < 1970 || point.month < 1 || point.month > 12 || point.day < 1 ||
      point.day > DaysInMonth(point.year, point.month) || point.hour > 23 || point.minute > 59 ||
      point.second > 59)
    return {};
  std::tm local{};
  local.tm_year = point.year - 1900;
  local.tm_mon = point.month - 1;
  local.tm_mday = point.day;
  local.tm_hour = point.hour;
  local.tm_min = point.minute;
  local.tm_sec = point.second;
  local.tm_isdst = -1;  // the zone's rules say whether daylight saving time was in force
  const std::time_t instant = std::mktime(&local);
  std::tm utc{};
  if (instant == static_cast<std::time_t>(-1) || !gmtime_r(&instant, &utc)) return {};
  char text[80];  // room for any int fields, though a real date takes 20 characters
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

bool ParseGpxTime(std::string_view text, TrackPoint& point) {
  // YYYY-MM-DDThh:mm:ss, then optional fraction, then Z, +hh:mm, -hh:mm or nothing.
  unsigned year, month, day, hour, minute, second;
  if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't') || !Digits(text, 11, 2, hour) || text[13] != ':' ||
      !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
    return false;
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return false;
  size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits) return false;
  }
  int64_t offsetSeconds = 0;
  if (at < text.size()) {
    if (text[at] == 'Z' || text[at] == 'z') {
      ++at;
    } else if (text[at] == '+' || text[at] == '-') {
      unsigned offsetHours, offsetMinutes;
      if (!Digits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
          !Digits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
        return false;
      offsetSeconds = (text[at] == '+' ? 1 : -1) *
                      static_cast<int64_t>(offsetHours * 3600 + offsetMinutes * 60);
      at += 6;
    }
  }
  if (at != text.size()) return false;

  const int64_t utc =
      DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
  const std::time_t instant = static_cast<std::time_t>(utc);
  std::tm local{};
  if (!localtime_r(&instant, &local) || local.tm_year + 1900 < 1 || local.tm_year + 1900 > 65535)
    return false;
  point.year = static_cast<uint16_t>(local.tm_year + 1900);
  point.month = static_cast<uint8_t>(local.tm_mon + 1);
  point.day = static_cast<uint8_t>(local.tm_mday);
  point.hour = static_cast<uint8_t>(local.tm_hour);
  point.minute = static_cast<uint8_t>(local.tm_min);
  point.second = static_cast<uint8_t>(local.tm_sec);
  return true;
}

std::string WriteGpx(const GpxContents& contents) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");

  pugi::xml_node gpx = document.append_child("gpx");
  gpx.append_attribute("version").set_value("1.1");
  gpx.append_attribute("creator").set_value("Vellomap");
  gpx.append_attribute("xmlns").set_value(GPX_1_1_NAMESPACE);
  gpx.append_attribute("xmlns:xsi").set_value("http://www.w3.org/2001/XMLSchema-instance");
  gpx.append_attribute("xmlns:gpxtpx").set_value(TRACK_POINT_EXTENSION_NAMESPACE);
  gpx.append_attribute("xsi:schemaLocation")
      .set_value(
          "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd "
          "http://www.garmin.com/xmlschemas/TrackPointExtension/v2 "
          "http://www.garmin.com/xmlschemas/TrackPointExtensionv2.xsd");

  // The schema's order: waypoints, routes, tracks.
  for (const Waypoint& w : contents.waypoints) {
    pugi::xml_node wpt = gpx.append_child("wpt");
    SetPosition(wpt, w.latitude, w.longitude);
    const std::string name =
        WideToUtf8(std::u16string_view(w.name, WideLength(w.name, WAYPOINT_NAME_UNITS)));
    wpt.append_child("name").text().set(name.c_str());
  }
  if (!contents.way.empty()) {
    pugi::xml_node rte = gpx.append_child("rte");
    rte.append_child("name").text().set("Planned way");
    for (const WayVertex& v : contents.way)
      SetPosition(rte.append_child("rtept"), v.latitude, v.longitude);
  }
  if (!contents.track.empty()) {
    pugi::xml_node trk = gpx.append_child("trk");
    trk.append_child("name").text().set("Track");
    pugi::xml_node segment = trk.append_child("trkseg");
    for (const TrackPoint& p : contents.track) {
      pugi::xml_node trkpt = segment.append_child("trkpt");
      SetPosition(trkpt, p.latitude, p.longitude);
      const std::string time = GpxUtcTime(p);
      if (!time.empty()) trkpt.append_child("time").text().set(time.c_str());
      // A speed that is no speed (a damaged track file can hold any float) is left out:
      // "nan" or "inf" is no decimal number to any reader.
      if (!std::isfinite(p.speed) || p.speed < 0) continue;
      pugi::xml_node extension =
          trkpt.append_child("extensions").append_child("gpxtpx:TrackPointExtension");
      extension.append_child("gpxtpx:speed")
          .text()
          .set(SpeedText(static_cast<double>(p.speed) * METRES_PER_SECOND_PER_KNOT).c_str());
    }
  }

  std::ostringstream out;
  // The declaration is the node appended first; pugixml adds none of its own.
  document.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

GpxError ReadGpx(std::string_view text, GpxFile& out) {
  out = GpxFile{};
  pugi::xml_document document;
  // No entity expansion happens in pugixml beyond the predefined ones, so a small file cannot
  // grow into a large document.
  const pugi::xml_parse_result parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) return GpxError::NotXml;
  const pugi::xml_node root = document.document_element();
  if (!IsGpxRoot(root)) return GpxError::NotGpx;

  GpxFile read;
  size_t points = 0;
  bool haveTrack = false, haveRoute = false;
  std::vector<TrackPoint> route;
  GpxError error = GpxError::None;
  // Every point is checked, also those of the tracks and routes not taken: a file with a bad
  // point anywhere is refused whole.
  auto pathPoint = [&](const pugi::xml_node& node, std::vector<TrackPoint>* into) {
    if (++points > GPX_MAX_POINTS) return GpxError::TooManyPoints;
    TrackPoint point;
    const GpxError e = ReadPathPoint(node, point);
    if (e == GpxError::None && into) into->push_back(point);
    return e;
  };
  try {
    for (pugi::xml_node element : root.children()) {
      if (element.type() != pugi::node_element) continue;
      const std::string_view kind = LocalName(element);
      if (kind == "wpt") {
        if (++points > GPX_MAX_POINTS) return GpxError::TooManyPoints;
        Waypoint w;
        bool cut = false;
        error = ReadWaypoint(element, read.waypoints.size() + 1, w, cut);
        if (error != GpxError::None) return error;
        if (cut) ++read.namesCut;
        read.waypoints.push_back(w);
      } else if (kind == "rte") {
        std::vector<TrackPoint>* into = haveRoute ? nullptr : &route;
        haveRoute = true;
        for (pugi::xml_node p : element.children()) {
          if (p.type() != pugi::node_element || LocalName(p) != "rtept") continue;
          if ((error = pathPoint(p, into)) != GpxError::None) return error;
        }
      } else if (kind == "trk") {
        std::vector<TrackPoint>* into = haveTrack ? nullptr : &read.path;
        haveTrack = true;
        for (pugi::xml_node segment : element.children()) {
          if (segment.type() != pugi::node_element || LocalName(segment) != "trkseg") continue;
          for (pugi::xml_node p : segment.children()) {
            if (p.type() != pugi::node_element || LocalName(p) != "trkpt") continue;
            if ((error = pathPoint(p, into)) != GpxError::None) return error;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return GpxError::TooLarge;
  }
  if (haveTrack) {
    read.pathKind = GpxPathKind::Track;
    read.routeBesideTrack.swap(route);
  } else if (haveRoute) {
    read.pathKind = GpxPathKind::Route;
    read.path.swap(route);
  }
  out = std::move(read);
  return GpxError::None;
}

void ExportGpx() {
  if (g.trackCount.load() == 0 && g.wayCount.load() == 0 && g.waypointCount.load() == 0) {
    if (HasUi())
      ui().MessageBox(u"No track, planned way or waypoints to export.", GPX_EXPORT_CAPTION,
                      MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Each array is copied out under its own lock, one after the other, and the text made with
  // no lock held. The track's pending entry is no committed point and stays out.
  SaveDataFile(GPX_FILTER, u"gpx", GPX_EXPORT_CAPTION, []() -> std::optional<std::string> {
    try {
      GpxContents contents;
      {
        auto lock = LockTrackArrays();
        const size_t held = HeldEntries(g.trackCount.load(), g.trackPoints);
        contents.track.assign(g.trackPoints.begin(),
                              g.trackPoints.begin() + static_cast<std::ptrdiff_t>(held));
      }
      {
        auto lock = LockWayArray();
        const size_t held = HeldEntries(g.wayCount.load(), g.wayVertices);
        contents.way.assign(g.wayVertices.begin(),
                            g.wayVertices.begin() + static_cast<std::ptrdiff_t>(held));
      }
      {
        auto lock = LockWaypointArray();
        const size_t held = HeldEntries(g.waypointCount.load(), g.waypoints);
        contents.waypoints.assign(g.waypoints.begin(),
                                  g.waypoints.begin() + static_cast<std::ptrdiff_t>(held));
      }
      return WriteGpx(contents);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }, [](const std::string&) {});
}

void ImportGpx() {
  dataFileTarget = dataFilePath;
  PickDataFileToOpen(GPX_FILTER);
  if (dataFilePath[0] == 0) return;
  PrepareDataFileName(dataFilePath, u"gpx");

  std::string text;
  GpxError error = GpxError::None;
  if (!ReadWholeFile(dataFilePath, text, error)) return;
  GpxFile file;
  if (error == GpxError::None) error = ReadGpx(text, file);
  if (error != GpxError::None) {
    ShowStoreError(GpxErrorText(error), GPX_IMPORT_CAPTION);
    return;
  }
  if (file.waypoints.empty() && file.path.empty()) {
    if (HasUi())
      ui().MessageBox(u"No waypoints, route or track in the file.", GPX_IMPORT_CAPTION,
                      MB_OK | MB_ICONINFORMATION);
    return;
  }

  // The choice comes before anything is changed: no store is touched while the box is open.
  // A file with both a track and a route (the program's own export) leaves none to make.
  const bool both = !file.path.empty() && !file.routeBesideTrack.empty();
  bool pathAsWay = false;
  if (!file.path.empty() && !both) {
    const WChar* question = file.pathKind == GpxPathKind::Track
                                ? u"The file holds a track.\n"
                                  u"Import it as the planned way or as the track?"
                                : u"The file holds a route.\n"
                                  u"Import it as the planned way or as the track?";
    const int answer =
        HasUi() ? ui().AskChoice(question, GPX_IMPORT_CAPTION, {u"Way", u"Track"}) : IDYES;
    if (answer != IDYES && answer != IDNO) return;  // cancelled: nothing is imported
    pathAsWay = answer == IDYES;
  }

  // A recorded track or a drawn way that the import replaces is saved first, if the user
  // wants; a cancel imports nothing.
  const bool replacesTrack = !file.path.empty() && (both || !pathAsWay);
  const bool replacesWay = !file.path.empty() && (both || pathAsWay);
  if (replacesTrack && !ConfirmTrackLoss()) return;
  if (replacesWay && !ConfirmWayLoss()) return;

  if (!file.waypoints.empty() && !AppendWaypoints(file.waypoints)) {
    // Neither the waypoints nor the path: the import is refused whole.
    ShowFileWriteError();
    return;
  }
  if (!file.path.empty()) {
    bool replaced = false;
    if (both) {
      replaced = ReplaceTrack(file.path) && ReplaceWay(file.routeBesideTrack);
    } else {
      replaced = pathAsWay ? ReplaceWay(file.path) : ReplaceTrack(file.path);
    }
    if (!replaced) {
      ShowStoreError(u"Memory alloc error!!", GPX_IMPORT_CAPTION);
      return;
    }
    // The GPX file holds what was imported: losing it later asks nothing.
    if (replacesTrack) MarkTrackKept();
    if (replacesWay) MarkWayKept();
  }
  if (file.namesCut > 0 && HasUi()) {
    const std::string text = file.namesCut == 1
                                 ? std::string("1 waypoint name was cut to 37 characters.")
                                 : std::to_string(file.namesCut) +
                                       " waypoint names were cut to 37 characters.";
    ui().MessageBox(Utf8ToWide(text).c_str(), GPX_IMPORT_CAPTION, MB_OK | MB_ICONINFORMATION);
  }
}

}  // namespace vm
