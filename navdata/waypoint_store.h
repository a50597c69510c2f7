// The waypoints: g.waypoints with g.waypointCount records.
#pragma once

namespace vm {

// Releases the waypoint array and sets the waypoint count to 0.
void FreeWaypoints();

}  // namespace vm
