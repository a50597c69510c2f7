// vellomap-demo: writes a file store to try Vellomap with, and the route for vellomap-sim that
// goes with it.
//
// The store shows an invented landscape (the Vell valley: a few towns, two rivers, a lake,
// woods and the roads between them) on four calibrated maps of one area at three scales:
//   \demo\region.map     the whole valley, about 38 by 33 km;
//   \demo\valley.map     the middle of the valley around Vellburg, about 11 by 9 km;
//   \demo\town.map       Vellburg itself, about 2.3 by 2.2 km;
//   \demo\castlerow.map  the village of Castlerow further along the valley road, about 2.4 by
//                         2.4 km (beside the town map, not overlapping it).
// Beside them: the catalogue "Maps.dat" listing the four, "waypoints.dat" with a few named
// places, the planned way \demo\south-road.way, "Gps.set" (COM1, NMEA 0183 at the
// simulator's 4800 bit/s), "SetupG.set" (best-map switching and the voice every 30 seconds)
// and "Session.set" (the region map, with the target on a waypoint ahead on the route).
//
// The pictures are drawn here, 256-colour uncompressed BMP files. Every feature is placed on
// a picture with the map's own calibration (geo/calibration.h PositionToPixel), the transform
// Vellomap uses for the receiver's position, so that the position marker meets the roads.
#pragma once

#include <string>
#include <vector>

namespace vm::demo {

struct LatLon {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
};

// One map of the store: its files and the area its picture covers.
struct DemoMap {
  const char* name;                 // "region", "valley", "town", "castlerow"
  const char16_t* mapPath;          // the definition's store path, as listed in "Maps.dat"
  const char16_t* bmpPath;          // the picture's store path
  double north, south, west, east;  // degrees: the edges of the picture
  int width, height;                // pixels
};

// The maps from the coarsest to the most detailed, in the catalogue's order (the two
// detailed maps, town and castlerow, lie side by side).
const std::vector<DemoMap>& DemoMaps();

// The waypoints of "waypoints.dat", in their order.
struct DemoPlace {
  const char16_t* name;
  LatLon position;
};
const std::vector<DemoPlace>& DemoWaypoints();
// The waypoint the demo's target is set on: "Castlerow mill", ahead on the route.
inline constexpr size_t DEMO_TARGET_WAYPOINT = 2;
// The towns and villages, with the centres of their dots on the pictures.
const std::vector<DemoPlace>& DemoTowns();

// The vertices of the planned way \demo\south-road.way.
const std::vector<LatLon>& DemoWay();
inline constexpr const char16_t* DEMO_WAY_PATH = u"\\demo\\south-road.way";

// The simulator's route: along the valley road from a point on the region map only, into the
// valley map, through Vellburg (the town map), over the valley map again to Castlerow (the
// castlerow map) and a little beyond, and back the same way. The
// simulator returns from the last point to the first, so the route ends where it starts.
const std::vector<LatLon>& DemoRoute();
// The route as vellomap-sim's --route takes it: "LAT,LON;LAT,LON;...".
std::string DemoRouteText();
// The simulator's speed for the route, knots: fast enough to see the map change within a
// minute or two.
inline constexpr double DEMO_SPEED_KNOTS = 120.0;

// Writes the store into the directory `root` (created when missing), which is then meant to
// be Vellomap's file store (VELLOMAP_STORE). Existing files of the same names are replaced.
// False with a message in `error` when a file cannot be written.
bool WriteDemoStore(const std::string& root, std::string& error);

}  // namespace vm::demo
