#include "alarms/alarms.h"

#include <limits>
#include <vector>

#include "alarms/way_index.h"
#include "core/cooperation.h"
#include "core/nav_locks.h"
#include "core/state.h"
#include "geo/geodesic.h"
#include "maps/map_render.h"
#include "navdata/store_arrays.h"
#include "navdata/way_store.h"
#include "overlay/status_line.h"
#include "settings/alarm_settings.h"
#include "voice/announcer.h"

namespace vm {

uint32_t AlarmWatch::Step(const AlarmCycle& cycle) {
  uint32_t said = 0;
  if (!cycle.offWayOn || !cycle.wayLoaded || cycle.wayChanged) {
    // Switched off, no way or a new one: the mark goes without a word, and a new way is
    // judged afresh.
    offWay_ = false;
    changing_ = 0;
  }
  if (cycle.offWayOn && cycle.wayLoaded) {
    const bool beyond = cycle.wayDistance > cycle.offWayLimit;
    if (beyond == offWay_) {
      changing_ = 0;
    } else if (++changing_ >= OFF_WAY_CYCLES) {
      offWay_ = beyond;
      changing_ = 0;
      said |= beyond ? ALARM_OFF_ROUTE : ALARM_ON_ROUTE;
    }
  }

  const bool sameTarget = targetKnown_ && cycle.targetLatitude == targetLatitude_ &&
                          cycle.targetLongitude == targetLongitude_;
  if (!cycle.arrivalOn || !cycle.targetSet || !sameTarget ||
      cycle.targetDistance > 2.0 * cycle.arrivalRadius) {
    arrived_ = false;
  }
  targetKnown_ = cycle.targetSet;
  targetLatitude_ = cycle.targetLatitude;
  targetLongitude_ = cycle.targetLongitude;
  if (cycle.arrivalOn && cycle.targetSet && !arrived_ &&
      cycle.targetDistance <= cycle.arrivalRadius) {
    arrived_ = true;
    said |= ALARM_ARRIVED;
  }
  return said;
}

namespace {

// The worker's own: only the thread that runs the cycles touches these.
struct AlarmsState {
  AlarmWatch watch;
  WayIndex index;
  bool indexBuilt = false;
  uint32_t indexGeneration = 0;
  double lastLimit = -1.0;
};
AlarmsState state;

// The index of the way as it is now, rebuilt when its vertices changed since the last one.
// The vertices are copied under the way lock; the index is built without it. True when the
// way changed.
bool RefreshWayIndex() {
  const uint32_t generation = wayGeneration.load();
  if (state.indexBuilt && generation == state.indexGeneration) return false;
  std::vector<WayPoint> points;
  uint32_t copied = 0;
  {
    const auto lock = LockWayArray();
    copied = wayGeneration.load();
    const size_t held = HeldEntries(g.wayCount.load(), g.wayVertices);
    points.reserve(held);
    for (size_t i = 0; i < held; ++i) {
      points.push_back({g.wayVertices[i].latitude, g.wayVertices[i].longitude});
    }
  }
  state.index = WayIndex(points);
  state.indexBuilt = true;
  state.indexGeneration = copied;
  return true;
}

int32_t MarksOf(const AlarmWatch& watch) {
  return (watch.OffWay() ? STATUS_MARK_OFF_ROUTE : 0) | (watch.Arrived() ? STATUS_MARK_ARRIVED : 0);
}

}  // namespace

void RunAlarms(float latitude, float longitude) {
  AlarmCycle cycle;
  cycle.offWayOn = alarmSettings.offWay.load() == 1;
  cycle.offWayLimit = OffWayDistanceMetres(alarmSettings);
  if (cycle.offWayOn) {
    cycle.wayChanged = RefreshWayIndex() || cycle.offWayLimit != state.lastLimit;
    state.lastLimit = cycle.offWayLimit;
    cycle.wayLoaded = !state.index.empty();
    if (cycle.wayLoaded) {
      cycle.wayDistance = state.index.DistanceWithin(latitude, longitude, cycle.offWayLimit);
    }
  }
  cycle.arrivalOn = alarmSettings.arrival.load() == 1;
  cycle.arrivalRadius = ArrivalRadiusMetres(alarmSettings);
  cycle.targetSet = g.targetSet.load() == 1;
  if (cycle.targetSet) {
    cycle.targetLatitude = g.targetLatitude.load();
    cycle.targetLongitude = g.targetLongitude.load();
    cycle.targetDistance =
        GeodesicDistance(latitude, longitude, cycle.targetLatitude, cycle.targetLongitude);
  }

  const int32_t before = StatusMarks();
  const uint32_t said = state.watch.Step(cycle);
  const int32_t marks = MarksOf(state.watch);
  SetStatusMarks(marks);
  if (marks != before || (marks != 0 && !cycle.targetSet)) {
    // With a target the worker's status line shows the marks from the next cycle on; this
    // one's was drawn before they changed. Without a target the marks have a box of their
    // own, redrawn every cycle (a redraw of the map may cover it), and a box no longer
    // needed goes with a redraw of the map.
    const ViewHold view = TryTakeView(ViewOwner::Worker);
    if (view) {
      if (cycle.targetSet) {
        DrawStatusLine(static_cast<float>(cycle.targetDistance));
      } else if (marks != 0) {
        DrawStatusMarks();
      } else {
        RenderMapView();
      }
    }
  }
  if (said & ALARM_OFF_ROUTE) SpeakWord("SOUNDOFFROUTE");
  if (said & ALARM_ON_ROUTE) SpeakWord("SOUNDONROUTE");
  if (said & ALARM_ARRIVED) SpeakWord("SOUNDARRIVED");
}

void ResetAlarms() {
  state = AlarmsState{};
  SetStatusMarks(0);
}

}  // namespace vm
