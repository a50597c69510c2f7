#include "navdata/waypoint_store.h"

#include <vector>

#include "core/state.h"

namespace vm {

void FreeWaypoints() {
  std::vector<Waypoint>().swap(g.waypoints);
  g.waypointCount.store(0);
}

}  // namespace vm
