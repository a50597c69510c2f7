// GPX 1.1 exchange of the navigation data with other programs: the committed track, the
// planned way and the waypoints written into one GPX file, and a GPX file's waypoints and
// first track or route read back into the stores.
//
// The text is made and read by pugixml (WriteGpx, ReadGpx: no file, no lock, no dialog in
// them, so that tests hand them strings); ExportGpx and ImportGpx are the "Tools" commands
// around them, on the user-interface thread.
//
// Times: a track point keeps the local date and time of the device when it was recorded
// (see StoreTrackFix), while GPX times are UTC. The conversion uses this machine's time zone
// as it is now (the TZ rules of the C library, daylight saving time included): a track
// recorded here and exported here gets its true instant. A track recorded in another zone is
// off by the difference, which no record keeps; a local time that a daylight saving change
// makes ambiguous takes the C library's choice (mktime with tm_isdst -1).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "platform/wide.h"

namespace vm {

// The most points a file may hold, waypoints, route points and track points together: a
// larger file is refused whole, before anything is changed. A day of one fix a second is
// 86400 points.
inline constexpr size_t GPX_MAX_POINTS = 100000;

// The largest file read: 100000 points with elevation, time and extensions take some
// 30 MB; twice that leaves room for comments and names without letting a file of any size
// into memory.
inline constexpr size_t GPX_MAX_FILE_BYTES = 64u * 1024u * 1024u;

// What an export writes: copies taken from the stores (pixels are not written).
struct GpxContents {
  std::vector<TrackPoint> track;  // local date and time, speed in knots
  std::vector<WayVertex> way;     // the planned way, as a route
  std::vector<Waypoint> waypoints;
};

// Which kind of path a file read gave.
enum class GpxPathKind { None, Track, Route };

// What a file read gives: its waypoints (pixels 0, names cut to 37 characters as the Waypoint
// name dialog cuts them) and one path: the file's first track (all its segments in order)
// when it has one, otherwise its first route. A track is taken before a route because it is
// the richer of the two (times, speeds); route points come with what time they carry and a
// speed of 0. A file with both (as the program's own export writes the track and the planned
// way) gives its first route beside the track as well.
struct GpxFile {
  std::vector<Waypoint> waypoints;
  size_t namesCut = 0;  // waypoint names that were longer than 37 characters
  GpxPathKind pathKind = GpxPathKind::None;
  std::vector<TrackPoint> path;  // local date and time (all 0 where the file gives none)
  std::vector<TrackPoint> routeBesideTrack;  // the first route when path is a track
};

enum class GpxError {
  None,
  TooLarge,              // more than GPX_MAX_FILE_BYTES
  NotXml,                // pugixml refuses the text
  NotGpx,                // XML, but its root is no GPX 1.0 or 1.1 <gpx> element
  TooManyPoints,         // more than GPX_MAX_POINTS
  CoordinateOutOfRange,  // lat outside [-90, 90], lon outside [-180, 180], missing or no number
  BadTime,               // a <time> that is no ISO 8601 date and time
};

// The message box text of an error (caption GPX_IMPORT_CAPTION); nullptr for None.
const WChar* GpxErrorText(GpxError error);
inline constexpr const WChar* GPX_IMPORT_CAPTION = u"Import GPX";
inline constexpr const WChar* GPX_EXPORT_CAPTION = u"Export GPX";

// The GPX 1.1 document of `contents`, UTF-8: the waypoints as <wpt> with <name>, the way as
// one <rte> of <rtept>, the track as one <trk> with one <trkseg> of <trkpt>, each with its
// <time> in UTC (left out for a point without a valid date) and its speed in metres per
// second in Garmin's TrackPointExtension v2, which other programs read. Empty parts are left
// out.
std::string WriteGpx(const GpxContents& contents);

// Reads a GPX 1.1 (or 1.0) document. On any error `out` is left empty and nothing more is
// read: a file is taken whole or not at all.
GpxError ReadGpx(std::string_view text, GpxFile& out);

// A point's local date and time as an ISO 8601 UTC text ("2024-05-01T08:30:00Z"); empty when
// the date is no real one (a point that never had a time).
std::string GpxUtcTime(const TrackPoint& point);

// Parses an ISO 8601 date and time ("2024-05-01T08:30:00Z", fractions of a second dropped,
// "+02:00" style offsets applied, no zone taken as UTC) into the local date and time fields
// of `point`. False, with `point` unchanged, for anything else.
bool ParseGpxTime(std::string_view text, TrackPoint& point);

// "Export GPX...": the save picker, then the track, the way and the waypoints into the file
// chosen, replaced whole. With nothing to export, a box says so.
void ExportGpx();

// "Import GPX..." (on a calibrated map): the open picker, the file read, then its waypoints
// appended to "\waypoints.dat", and its path made the planned way or the track, as the user
// chooses in a box with "Way", "Track" and "Cancel" ("Cancel" or Escape changes nothing). A
// file with both a track and a route gives the track to the track and the route to the way,
// without a question. Every pixel is computed for the current map. A bad file gets its
// message and changes nothing; waypoint names that had to be cut are counted in a box.
void ImportGpx();

}  // namespace vm
