#include "maps/best_map.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <cstring>
#include <string_view>

#include "core/cooperation.h"
#include "core/menus.h"
#include "core/records.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/int_conversion.h"
#include "settings/best_map_options.h"
#include "maps/catalogue_index.h"
#include "maps/map_catalogue.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "overlay/primitives.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/wakeable.h"
#include "platform/wide.h"

namespace vm {
namespace {

// The ticker's period, and the most ticks the map check thread lets pass between two looks
// at the counter while it counts its period: a reset of the counter (a press while a way is
// drawn) then loses at most that many ticks from the count.
constexpr uint32_t TICK_MS = 100;
constexpr int32_t MOST_TICKS_PER_LOOK = 10;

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

// ---- the additions: look-ahead, margin and the reason shown ----

constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;
// A screen pixel of 96 to the inch, metres: what "1:N" is reckoned with at 100%.
constexpr double SCREEN_PIXEL_METRES = 0.0254 / 96.0;

// Why the switch took a map.
enum class Why { MoreDetailed, OffTheMap, NoMapShown };

// The reason shown: written by the switch (under the view), read by the renderer and tests.
struct ShownReason {
  std::mutex lock;
  std::u16string text;
  std::chrono::steady_clock::time_point until;
};
ShownReason& Reason() {
  static ShownReason reason;
  return reason;
}

// The file name of a definition path: what follows its last "\" or "/".
std::u16string FileNameOf(const WChar* path) {
  const std::u16string_view p(path, WideLength(path, PATH_UNITS));
  const size_t cut = p.find_last_of(u"\\/");
  return std::u16string(cut == std::u16string_view::npos ? p : p.substr(cut + 1));
}

void RecordReason(Why why, const BestMapChoice& choice) {
  std::u16string text;
  switch (why) {
    case Why::MoreDetailed: text = u"More detailed map: "; break;
    case Why::OffTheMap: text = u"Off the map shown: "; break;
    case Why::NoMapShown: text = u"Map for the position: "; break;
  }
  text += FileNameOf(choice.path) + u" (" + MapScaleText(choice.scale) + u")";
  ShownReason& r = Reason();
  const std::lock_guard<std::mutex> hold(r.lock);
  r.text = std::move(text);
  r.until = std::chrono::steady_clock::now() + std::chrono::seconds(SWITCH_REASON_SECONDS);
}

// Does the current map show the position (its edges included)? Under the caller's view.
bool CurrentMapShows(float longitude, float latitude) {
  if (g.mapCalibrated.load() != 1) return false;
  int32_t x = -1, y = -1;
  PositionToPixel(g.mapDefinition.calibration, longitude, latitude, x, y);
  const PixelSize picture = OpenPictureSize();
  return x >= 0 && y >= 0 && x <= picture.width && y <= picture.height;
}

// The question with the additions that are on, for a position moving by `motion`.
BestMapQuestion WithAdditions(BestMapQuestion q, bool currentShows, const BestMapOptions& options,
                              const Motion& motion) {
  if (currentShows) q.marginPixels = options.marginPixels;
  if (options.lookAheadSeconds > 0 && motion.metresPerSecond > 0.0f &&
      std::isfinite(motion.metresPerSecond)) {
    const float metres = motion.metresPerSecond * static_cast<float>(options.lookAheadSeconds);
    GeodesicDirect(q.aheadLatitude, q.aheadLongitude, metres, q.latitude, q.longitude,
                   motion.course);
    if (q.aheadLongitude > 180.0f) q.aheadLongitude -= 360.0f;
    if (q.aheadLongitude < -180.0f) q.aheadLongitude += 360.0f;
    q.ahead = true;
  }
  return q;
}

enum class Searcher { Caller, MapCheck };

// The map check opens no map once the program is ending (the shutdown is closing the
// picture) or once something has held it off since it looked at its gates.
bool MapCheckHeldBack(Searcher searcher) {
  return searcher == Searcher::MapCheck &&
         (g.mapCheckStop.load() != 0 || g.mapCheckAllowed.load() != 1);
}

// The current map as the search compares with it, taken under the view: its path, the
// reference scale for the position, whether it shows the position; and what tells whether it
// is still the map shown when the switch takes the view again.
struct CurrentMap {
  WChar path[PATH_UNITS] = {};
  double referenceScale = 0.0;
  bool shows = false;
  int32_t calibrated = 0;
  MapCalibration calibration;
  PixelSize picture;

  static CurrentMap Take(float longitude, float latitude) {
    CurrentMap m;
    const size_t length = WideLength(g.currentMapFilePath, PATH_UNITS);
    WideCopy(m.path, PATH_UNITS, std::u16string_view(g.currentMapFilePath, length));
    m.referenceScale = CurrentMapScale(longitude, latitude);
    m.shows = CurrentMapShows(longitude, latitude);
    m.calibrated = g.mapCalibrated.load();
    m.calibration = g.mapDefinition.calibration;
    m.picture = OpenPictureSize();
    return m;
  }
  bool Same(const CurrentMap& other) const {
    return SamePath(path, other.path) && calibrated == other.calibrated &&
           std::memcmp(&calibration, &other.calibration, sizeof calibration) == 0 &&
           picture == other.picture;
  }
};

// What a search found, and why the map it chose would be taken.
struct Found {
  int count = 0;  // entries in the catalogue; 0: empty or missing
  BestMapChoice choice;
  Why why = Why::NoMapShown;
};

// The search for the position against `current`: the seed's choice, or with the additions
// that are on for a position that moves (`motion` given). Does not need the view.
Found Search(float longitude, float latitude, const CurrentMap& current, const Motion* motion) {
  const BestMapQuestion plain{longitude, latitude, current.path, current.referenceScale};
  Found found;
  found.why = current.shows ? Why::MoreDetailed
              : current.calibrated == 1 ? Why::OffTheMap
                                        : Why::NoMapShown;
  if (motion == nullptr) {
    found.count = FindBestMap(plain, found.choice);
    return found;
  }
  const BestMapQuestion asked =
      WithAdditions(plain, current.shows, CurrentBestMapOptions(), *motion);
  found.count = FindBestMap(asked, found.choice);
  // The map shown has to go: with no map showing the position ahead too, the seed's choice.
  if (found.count > 0 && found.choice.index < 0 && !current.shows && asked.ahead)
    SearchHeldCatalogue(plain, found.choice);
  return found;
}

// The switch to what the search chose (nothing when it chose none), under the caller's hold;
// a map taken records its reason.
int SwitchTo(const ViewHold& view, const Found& found, Searcher searcher) {
  if (found.choice.index >= 0 && !MapCheckHeldBack(searcher)) {
    CopyWideString(g.currentBitmapPath, found.choice.path);
    OpenMapDefinition(view, MapRequest::Automatic);
    if (g.mapCalibrated.load() == 1 && SamePath(g.currentMapFilePath, found.choice.path))
      RecordReason(found.why, found.choice);
  }
  if (g.mapLoaded.load() != 1) ClearMapArea();
  return 1;
}

// The search and the switch, under the caller's hold of the view. 0 when the catalogue is
// empty or missing, else 1.
int SearchAndSwitch(const ViewHold& view, float longitude, float latitude, const Motion* motion,
                    Searcher searcher) {
  const Found found = Search(longitude, latitude, CurrentMap::Take(longitude, latitude), motion);
  if (found.count <= 0) return 0;
  return SwitchTo(view, found, searcher);
}

// The gates of the map check that may close while it waits for the view.
bool MapCheckGatesOpen() {
  return g.mapCheckAllowed.load() == 1 && g.mapCalibrated.load() == 1;
}

enum class Searched { Done, NoCatalogue, ViewHeld, GateClosed };

// The search without the view: the view is held only to look at the current map and, when a
// map was chosen, for the switch. For the map check, the gates again under each hold.
Searched SearchThenSwitch(ViewOwner who, float longitude, float latitude, const Motion* motion,
                          Searcher searcher) {
  CurrentMap before;
  {
    const ViewHold view = TakeView(who);
    if (!view) return Searched::ViewHeld;
    if (searcher == Searcher::MapCheck && !MapCheckGatesOpen()) return Searched::GateClosed;
    before = CurrentMap::Take(longitude, latitude);
  }
  const Found found = Search(longitude, latitude, before, motion);
  if (found.count <= 0) return Searched::NoCatalogue;
  if (found.choice.index < 0) {
    if (g.mapLoaded.load() != 1) ClearMapArea();
    return Searched::Done;
  }
  const ViewHold view = TakeView(who);
  if (!view) return Searched::ViewHeld;
  if (searcher == Searcher::MapCheck && !MapCheckGatesOpen()) return Searched::GateClosed;
  // Another map came meanwhile: the search again, against that one.
  if (!CurrentMap::Take(longitude, latitude).Same(before)) {
    return SearchAndSwitch(view, longitude, latitude, motion, searcher) == 1
               ? Searched::Done
               : Searched::NoCatalogue;
  }
  SwitchTo(view, found, searcher);
  return Searched::Done;
}

// How the receiver moves: the course from the previous position to the current one, the
// speed of the latest fix. Standing when either position is missing.
Motion ReceiverMotion() {
  const float lat1 = g.previousLatitude.load(), lon1 = g.previousLongitude.load();
  const float lat2 = g.currentLatitude.load(), lon2 = g.currentLongitude.load();
  Motion motion;
  if (lat1 == NO_POSITION || lat2 == NO_POSITION || lon1 == NO_POSITION || lon2 == NO_POSITION)
    return motion;
  double distance = 0.0;
  GeodesicInverse(distance, motion.course, lat1, lon1, lat2, lon2);
  if (!(distance > 0.0)) return motion;
  motion.metresPerSecond =
      static_cast<float>(g.gpsFix.speed.load() * METRES_PER_SECOND_PER_KNOT);
  return motion;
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
  return SearchThenSwitch(ViewOwner::UserCommand, longitude, latitude, nullptr,
                          Searcher::Caller) ==
                 Searched::Done
             ? 1
             : 0;
}

int SwitchToBestMap(const ViewHold& view, float longitude, float latitude) {
  return SearchAndSwitch(view, longitude, latitude, nullptr, Searcher::Caller);
}

int SwitchToBestMapMoving(const ViewHold& view, float longitude, float latitude,
                          const Motion& motion) {
  return SearchAndSwitch(view, longitude, latitude, &motion, Searcher::Caller);
}

std::u16string SwitchReasonShown() {
  if (CurrentBestMapOptions().showReason != 1) return {};
  ShownReason& r = Reason();
  const std::lock_guard<std::mutex> hold(r.lock);
  if (r.text.empty() || std::chrono::steady_clock::now() >= r.until) return {};
  return r.text;
}

void DrawSwitchReason() {
  const std::u16string text = SwitchReasonShown();
  if (text.empty() || !HasUi()) return;
  const Rect client = ui().GetClientRect();
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  ClipToMapArea(*dc);
  const int32_t width = std::min(client.right, dc->TextWidth(text.c_str()) + 8);
  dc->DrawText(text.c_str(), Rect{0, 0, width, 16}, 0x000000, 0xFFFFFF,
               DeviceContext::TextAlign::Centre);
}

std::u16string MapScaleText(double pixelsPerMetre) {
  if (!(pixelsPerMetre > 0.0) || !std::isfinite(pixelsPerMetre)) return {};
  const double denominator = 1.0 / (pixelsPerMetre * SCREEN_PIXEL_METRES);
  // Two significant digits.
  double step = 1.0;
  while (denominator / step >= 100.0) step *= 10.0;
  const double rounded = std::max(1.0, std::floor(denominator / step + 0.5) * step);
  const std::string digits = std::to_string(static_cast<long long>(rounded));
  std::u16string text = u"1:";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += u',';
    text += static_cast<char16_t>(digits[i]);
  }
  return text;
}

int RunMapCheck() {
  if (g.gpsConnected.load() != 1) return 0;
  if (g.mapCheckAllowed.load() != 1) return 0;
  if (g.centreOnPosition.load() != 1) return 0;
  if (g.userSettings.checkBestMap.load() == 0) return 0;
  if (g.mapCalibrated.load() != 1) return 0;
  // Every definition's stamp, once a check: a file changed in place by another program.
  RefreshCatalogue(CatalogueRefresh::Full);
  ReachCooperationPoint(CooperationPoint::MapCheckGatesOpen);
  // The gates again under each hold, now that nothing can change under the check: a pick
  // mode or a picker that began while it waited holds it off.
  const float longitude = g.workerFixLongitude.load(), latitude = g.workerFixLatitude.load();
  const Motion motion = ReceiverMotion();
  const Searched searched =
      SearchThenSwitch(ViewOwner::MapCheck, longitude, latitude, &motion, Searcher::MapCheck);
  return searched == Searched::Done || searched == Searched::NoCatalogue ? 1 : 0;
}

int MapCheckThread() {
  // The catalogue read into memory at once, so that no first search has to wait for it.
  RefreshCatalogue(CatalogueRefresh::Quick);
  while (g.mapCheckStop.load() == 0) {
    if (!WaitTicks(MAP_CHECK_PERIOD_TICKS)) break;
    RunMapCheck();
  }
  return 1;
}

}  // namespace vm
