#include "maps/best_map.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/cooperation.h"
#include "core/menus.h"
#include "core/records.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "geo/int_conversion.h"
#include "maps/map_catalogue.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/threads.h"
#include "platform/wakeable.h"
#include "platform/wide.h"

namespace vm {
namespace {

// The ticker's period, and the most ticks the map check thread lets pass between two looks
// at the counter while it counts its period: a reset of the counter (a press while a way is
// drawn) then loses at most that many ticks from the count.
constexpr uint32_t TICK_MS = 100;
constexpr int32_t MOST_TICKS_PER_LOOK = 10;

// Entry `index`'s path as a terminated text (an entry filled to its last unit has no
// terminator of its own); false when the entry cannot be read.
bool ReadEntryPath(int index, WChar (&path)[PATH_UNITS]) {
  MapEntry entry;
  if (ReadMapEntry(index, entry) != 1) return false;
  return WideCopy(path, PATH_UNITS,
                  std::u16string_view(entry.path, WideLength(entry.path, MAP_ENTRY_UNITS)));
}

// The reference scale: the current map's own, when it is calibrated and shows the position
// (its picture's edges included); 0 otherwise, so that any map showing it is better.
double CurrentMapScale(float longitude, float latitude) {
  if (g.mapCalibrated.load() != 1) return 0.0;
  const MapCalibration& c = g.mapDefinition.calibration;  // read under the caller's view
  int32_t x = -1, y = -1;
  PositionToPixel(c, longitude, latitude, x, y);
  const PixelSize picture = OpenPictureSize();
  if (x < 0 || y < 0 || x > picture.width || y > picture.height) return 0.0;
  return CalibrationScale(c);
}

enum class Searcher { Caller, MapCheck };

// The search and the switch, under the caller's hold of the view. 0 when the catalogue is
// empty or missing, else 1.
int SearchAndSwitch(const ViewHold& view, float longitude, float latitude, Searcher searcher) {
  const int count = CountMapEntries();
  if (count <= 0) return 0;

  double best = CurrentMapScale(longitude, latitude);
  int bestIndex = -1;
  WChar path[PATH_UNITS] = {};
  MapDefinition candidate;
  for (int i = 0; i < count; ++i) {
    if (!ReadEntryPath(i, path)) continue;  // the catalogue shrank meanwhile
    // The current map never competes with itself.
    if (SamePath(path, g.currentMapFilePath)) continue;
    // A missing file reads as an all-zero record, which the next test skips.
    ReadMapDefinition(path, candidate);
    const MapCalibration& c = candidate.calibration;
    if (c.pixelX[0] == c.pixelX[1] && c.pixelY[0] == c.pixelY[1]) continue;  // uncalibrated
    // A definition that names no picture cannot be shown: opening it would leave the
    // current map as it is, and a showable coarser map would never get its turn.
    if (candidate.bitmapPath[0] == 0) continue;
    int32_t x = 0, y = 0;
    PositionToPixel(c, longitude, latitude, x, y);
    if (x <= 0 || x >= candidate.bitmapWidth || y <= 0 || y >= candidate.bitmapHeight) continue;
    const double scale = CalibrationScale(c);
    if (ScaleKey(scale) > ScaleKey(best)) {
      best = scale;
      bestIndex = i;
    }
  }

  // The map check opens no map once the program is ending (the shutdown is closing the
  // picture) or once something has held it off since it looked at its gates.
  const bool stopping = searcher == Searcher::MapCheck &&
                        (g.mapCheckStop.load() != 0 || g.mapCheckAllowed.load() != 1);
  if (bestIndex >= 0 && !stopping && ReadEntryPath(bestIndex, path)) {
    CopyWideString(g.currentBitmapPath, path);
    OpenMapDefinition(view, MapRequest::Automatic);
  }
  if (g.mapLoaded.load() != 1) ClearMapArea();
  return 1;
}

// Counts `ticks` ticks of the ticker on pressTimer, the counter that is reset least often
// (only by a press while a way is drawn): a rise counts its size, a reset counts what the
// counter has gained since. Between two looks it sleeps as long as the missing ticks take (at
// most MOST_TICKS_PER_LOOK of them), woken early only by the stop flag. False when
// mapCheckStop became 1.
bool WaitTicks(int32_t ticks) {
  int32_t last = g.pressTimer.load();
  int32_t counted = 0;
  while (counted < ticks) {
    const int32_t missing = std::min(ticks - counted, MOST_TICKS_PER_LOOK);
    if (WaitForChangeMs({&g.mapCheckStop}, static_cast<uint32_t>(missing) * TICK_MS,
                        [] { return g.mapCheckStop.load() != 0; })) {
      return false;
    }
    const int32_t now = g.pressTimer.load();
    if (now > last)
      counted += now - last;
    else if (now < last)
      counted += now;
    last = now;
  }
  return g.mapCheckStop.load() == 0;
}

}  // namespace

int64_t ScaleKey(double scale) { return TruncateToInt64(scale * SCALE_RESOLUTION); }

int SwitchToBestMap(float longitude, float latitude) {
  const ViewHold view = TakeView(ViewOwner::UserCommand);
  if (!view) return 0;
  return SearchAndSwitch(view, longitude, latitude, Searcher::Caller);
}

int SwitchToBestMap(const ViewHold& view, float longitude, float latitude) {
  return SearchAndSwitch(view, longitude, latitude, Searcher::Caller);
}

int RunMapCheck() {
  if (g.gpsConnected.load() != 1) return 0;
  if (g.mapCheckAllowed.load() != 1) return 0;
  if (g.centreOnPosition.load() != 1) return 0;
  if (g.userSettings.checkBestMap.load() == 0) return 0;
  if (g.mapCalibrated.load() != 1) return 0;
  ReachCooperationPoint(CooperationPoint::MapCheckGatesOpen);
  const ViewHold view = TakeView(ViewOwner::MapCheck);
  if (!view) return 0;
  // The gates again, now that nothing can change under the check: a pick mode or a picker
  // that began while it waited holds it off.
  if (g.mapCheckAllowed.load() != 1 || g.mapCalibrated.load() != 1) return 0;
  SearchAndSwitch(view, g.workerFixLongitude.load(), g.workerFixLatitude.load(),
                  Searcher::MapCheck);
  return 1;
}

int MapCheckThread() {
  while (g.mapCheckStop.load() == 0) {
    if (!WaitTicks(MAP_CHECK_PERIOD_TICKS)) break;
    RunMapCheck();
  }
  return 1;
}

}  // namespace vm
