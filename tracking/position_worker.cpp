#include "tracking/position_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "alarms/alarms.h"
#include "core/cooperation.h"
#include "core/state.h"
#include "core/text_helpers.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "gps/garmin_link.h"
#include "gps/serial_link.h"
#include "maps/map_render.h"
#include "navdata/track_store.h"
#include "overlay/status_line.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/wakeable.h"
#include "resources/ids.h"
#include "voice/announcer.h"

namespace vm {

namespace {

// The system's fixed text buffers.
constexpr size_t TEXT_UNITS = 100;

// The keep counter while recording is off: the first processed cycle after recording starts
// takes it past every write-every value and so commits at once.
constexpr int16_t KEEP_COUNTER_OFF = 10000;

// Processed cycles since the last committed track point. The worker's own: only the thread
// that runs the cycles touches it.
int16_t keepCounter = KEEP_COUNTER_OFF;

// An NMEA fix is no position once no new one has come for this long: the receiver has lost
// its fix (it sends RMC with status V, GGA without a position) or its sentences.
constexpr auto FIX_STALE_AFTER = std::chrono::seconds(5);
// How often the "No fix" mark is redrawn while there is no position (a redraw of the map
// may have covered it).
constexpr auto NO_FIX_REDRAW_EVERY = std::chrono::milliseconds(500);

// The worker's own, like keepCounter: the count of published NMEA fixes it saw last and
// since when; whether the map shows a cross it drew; when it last drew "No fix".
struct FixWatch {
  bool seen = false;
  uint32_t published = 0;
  WaitClock::time_point since{};
  bool crossShown = false;
  bool noFixShown = false;
  WaitClock::time_point noFixShownAt{};
};
FixWatch fixWatch;

// Whether the NMEA parser has published no new fix for FIX_STALE_AFTER.
bool NmeaFixStale() {
  const uint32_t published = g.gpsFix.published.load();
  const WaitClock::time_point now = WaitClock::now();
  if (!fixWatch.seen || published != fixWatch.published) {
    fixWatch.seen = true;
    fixWatch.published = published;
    fixWatch.since = now;
    return false;
  }
  return now - fixWatch.since > FIX_STALE_AFTER;
}

// Connected without a position: the map loses the cross of the last one, and the status box
// says so. Under the worker's hold of the view.
void ShowNoFix() {
  const WaitClock::time_point now = WaitClock::now();
  if (fixWatch.crossShown) {
    RenderMapView();
    fixWatch.crossShown = false;
    fixWatch.noFixShown = false;
  }
  if (fixWatch.noFixShown && now - fixWatch.noFixShownAt < NO_FIX_REDRAW_EVERY) return;
  DrawNoFixStatus();
  fixWatch.noFixShown = true;
  fixWatch.noFixShownAt = now;
}

// A rest that ends early once the worker is told to stop, so that shutdown does not wait out
// a two-second idle look. The stop flag wakes it; nothing else does.
void Rest(uint32_t ms) {
  WaitForChangeMs({&g.workerStop}, ms, [] { return g.workerStop.load() != 0; });
}

bool FirstGateOpen() {
  return g.mapCalibrated.load() == 1 && g.gpsConnected.load() == 1 && g.workerPaused.load() == 0 &&
         g.commandsEnabled.load() == 1;
}

// A coordinate within 0.0001 degree of 0 (its value times 10000 truncates to 0) is no fix;
// so is one that is not a number.
bool NearZero(float degrees) { return !(std::fabs(static_cast<double>(degrees) * 10000.0) >= 1.0); }

void ShowInPositionsDialog(float longitude, float latitude) {
  const DialogHandle dialog = g.positionsDialog.load();
  WChar text[TEXT_UNITS];
  DegreeMinuteText(text, longitude, CoordinateKind::Longitude);
  ui().SetItemText(dialog, IDC_POSITIONS_LONGITUDE, text);
  DegreeMinuteText(text, latitude, CoordinateKind::Latitude);
  ui().SetItemText(dialog, IDC_POSITIONS_LATITUDE, text);
}

// Appends the fix to the track: entry [count] always holds the latest fix; every
// write-every-th processed cycle it is committed.
void RecordFix(int32_t x, int32_t y, float latitude, float longitude, float speed) {
  if (g.showTrack.load() != 1 || g.recordingTrack.load() != 1) {
    keepCounter = KEEP_COUNTER_OFF;
    return;
  }
  ++keepCounter;
  // A failed growth has shown its message and stopped the recording; the committed points
  // stay as they were and nothing is counted behind the arrays.
  if (!StoreTrackFix(x, y, latitude, longitude, speed)) return;
  if (keepCounter >= WriteEveryCycles(g.userSettings.writeEvery.load())) {
    CommitTrackPoint();
    keepCounter = 0;
  }
}

void UpdateCurrentPosition(float latitude, float longitude) {
  if (latitude != g.currentLatitude.load() || longitude != g.currentLongitude.load()) {
    g.previousLatitude.store(g.currentLatitude.load());
    g.previousLongitude.store(g.currentLongitude.load());
    g.currentLatitude.store(latitude);
    g.currentLongitude.store(longitude);
  }
}

// How the fix of this cycle was taken.
enum class FixTaken { Taken, ReceiverGone };

// The fix as two doubles (0.0 in both for none) and its speed in knots: the NMEA fix's own,
// 0 for a Garmin position, which carries none (what the NMEA parser left in g.gpsFix belongs
// to another connection). A Garmin receiver that stopped answering is
// reported here, once, unless the user disconnected meanwhile (the request then failed
// because the link was closed under it) or the worker is stopping.
FixTaken TakeFix(double& longitude, double& latitude, float& speed) {
  longitude = 0.0;
  latitude = 0.0;
  speed = 0.0f;
  switch (g.gpsSettings.protocol) {
    case PROTOCOL_GARMIN:
      if (AskGarminPosition(longitude, latitude) != GarminPositionAnswer::NoAnswer) {
        return FixTaken::Taken;
      }
      if (g.workerStop.load() != 0) return FixTaken::Taken;
      // Taking the connected flag makes the report once: the reader may see the receiver
      // hang up the line at the same moment and report it too.
      if (g.gpsConnected.exchange(0) == 1) {
        // Nothing of the map or the track is touched from here on in this cycle: a
        // user-interface thread waiting for the worker may go on while the box is up.
        g.workerBusy.store(0);
        ReportGarminReceiverLost();
      }
      return FixTaken::ReceiverGone;
    case PROTOCOL_NMEA:
    case PROTOCOL_TRIPMATE: {
      const float fixLatitude = g.gpsFix.latitude.load();
      const float fixLongitude = g.gpsFix.longitude.load();
      const float fixSpeed = g.gpsFix.speed.load();
      if (IsNoFix(fixLatitude) || NmeaFixStale()) return FixTaken::Taken;
      longitude = fixLongitude;
      latitude = fixLatitude;
      speed = fixSpeed;
      return FixTaken::Taken;
    }
    default:
      return FixTaken::Taken;
  }
}

}  // namespace

int32_t WriteEveryCycles(int32_t writeEvery) {
  const int32_t last = static_cast<int32_t>(std::size(WRITE_EVERY_CYCLES)) - 1;
  return WRITE_EVERY_CYCLES[std::clamp(writeEvery, 0, last)];
}

int32_t AnnouncementIntervalTicks(int32_t voiceInterval) {
  const int32_t last = static_cast<int32_t>(std::size(ANNOUNCEMENT_INTERVAL_TICKS)) - 1;
  return ANNOUNCEMENT_INTERVAL_TICKS[std::clamp(voiceInterval, 0, last)];
}

WorkerState RunPositionWorkerCycle(const WorkerRests& rests) {
  g.workerBusy.store(0);
  Sleep(rests.cycleStart);

  // Busy first, gates after: code that clears a gate and then sees workerBusy at 0 knows
  // that this cycle will see the cleared gate.
  g.workerBusy.store(1);
  if (!FirstGateOpen()) {
    g.workerBusy.store(0);
    Rest(rests.idle);
    return WorkerState::Idle;
  }
  if (g.viewBusy.load() == 1) {
    g.workerBusy.store(0);
    Rest(rests.held);
    return WorkerState::Held;
  }

  double longitude = 0.0;
  double latitude = 0.0;
  float speed = 0.0f;
  if (TakeFix(longitude, latitude, speed) == FixTaken::ReceiverGone) return WorkerState::Idle;

  // From the conversion to the redraw the worker owns the view: no map change, pick mode or
  // zoom can replace the calibration, the track's pixels or the view bitmap under it. Taken
  // at once or not at all: an owner that keeps it has its own render.
  ViewHold view = TryTakeView(ViewOwner::Worker);
  if (!view) {
    Rest(rests.held);  // workerBusy stays 1 meanwhile
    return WorkerState::Held;
  }

  const float fixLongitude = static_cast<float>(longitude);
  const float fixLatitude = static_cast<float>(latitude);
  g.workerFixLongitude.store(fixLongitude);
  g.workerFixLatitude.store(fixLatitude);
  if (NearZero(fixLongitude) || NearZero(fixLatitude)) {
    ShowNoFix();
    return WorkerState::Searching;
  }

  if (g.positionsDialogOpen.load() == 1) ShowInPositionsDialog(fixLongitude, fixLatitude);

  // The distance belongs to this cycle's target: a target set while the cycle runs waits for
  // the next one instead of being spoken with a distance never measured.
  const bool toTarget = g.targetSet.load() == 1;
  double distance = 0.0;
  if (toTarget) {
    float bearing = 0.0f;
    GeodesicInverse(distance, bearing, fixLatitude, fixLongitude, g.targetLatitude.load(),
                    g.targetLongitude.load());
  }

  int32_t x = 0;
  int32_t y = 0;
  PositionToPixel(g.mapDefinition.calibration, fixLongitude, fixLatitude, x, y);  // under the view

  RecordFix(x, y, fixLatitude, fixLongitude, speed);
  UpdateCurrentPosition(fixLatitude, fixLongitude);

  const int32_t phase = g.blinkPhase.load();
  DrawPositionMark(phase, x, y);
  fixWatch.crossShown = true;
  fixWatch.noFixShown = false;
  if (g.drawDirectionArrow.load() != 0) DrawDirectionArrow();
  // Without a target the status line draws nothing; one set during this cycle is shown from
  // the next, with its own distance.
  if (toTarget) DrawStatusLine(static_cast<float>(distance));

  // The map and the track are done with: the announcement, which holds the worker for a
  // few seconds, does not hold up those who wait for it.
  view.GiveBack();
  g.workerBusy.store(0);
  RunAlarms(fixLatitude, fixLongitude);
  if (phase == 1 && toTarget && g.targetSet.load() == 1) {
    const int32_t interval = AnnouncementIntervalTicks(g.userSettings.voiceInterval.load());
    if (interval != -1 && g.announcementTimer.load() > interval) {
      AnnounceDistance(static_cast<float>(distance));
      g.announcementTimer.store(0);
    }
  }

  Rest(rests.tracking);
  g.blinkPhase.store(phase == 1 ? 0 : 1);
  return WorkerState::Tracking;
}

int PositionWorkerThread() {
  while (g.workerStop.load() == 0) RunPositionWorkerCycle();
  return 1;
}

void ResetPositionWorker() {
  keepCounter = KEEP_COUNTER_OFF;
  fixWatch = FixWatch{};
}

}  // namespace vm
