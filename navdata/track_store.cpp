#include "navdata/track_store.h"


#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/cooperation.h"
#include "core/file_pickers.h"
#include "core/menus.h"
#include "core/records.h"
#include "core/state.h"
#include "core/text_helpers.h"
#include "core/track_lock.h"
#include "geo/calibration.h"
#include "navdata/data_files.h"
#include "navdata/store_arrays.h"
#include "navdata/unsaved_data.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "platform/ui.h"

namespace vm {

std::atomic<size_t> trackEntryLimit{SIZE_MAX};

namespace {

// The picker's filter: title, pattern, each ended by a 0 unit, and one more 0 unit.
constexpr WChar TRACK_FILTER[] = u"Track file\0*.trk\0";


// Resizes `v` to `entries` within the track's limit (see ResizeStoreArray).
template <typename T>
bool ResizeArray(std::vector<T>& v, size_t entries) {
  return ResizeStoreArray(v, entries, trackEntryLimit.load());
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsPossiblePosition(float latitude, float longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90.0f &&
         latitude <= 90.0f && longitude >= -180.0f && longitude <= 180.0f;
}

bool IsPossibleTrackPoint(const TrackPoint& point) {
  if (!IsPossiblePosition(point.latitude, point.longitude) || !std::isfinite(point.speed))
    return false;
  const bool noTime = point.day == 0 && point.month == 0 && point.year == 0 && point.hour == 0 &&
                      point.minute == 0 && point.second == 0;
  if (noTime) return true;
  return point.month >= 1 && point.month <= 12 && point.day >= 1 &&
         point.day <= DaysInMonth(point.year, point.month) && point.hour <= 23 &&
         point.minute <= 59 && point.second <= 59;
}

namespace {

// Committed points the arrays really hold: never more than either array's size.
size_t CommittedHeld() {
  const int32_t count = g.trackCount.load();
  if (count <= 0) return 0;
  size_t held = static_cast<size_t>(count);
  if (held > g.trackPoints.size()) held = g.trackPoints.size();
  if (held > g.trackPixels.size()) held = g.trackPixels.size();
  return held;
}

}  // namespace

void FreeTrack() {
  std::vector<TrackPoint> points;
  std::vector<PixelPoint> pixels;
  {
    auto lock = LockTrackArrays();
    points.swap(g.trackPoints);
    pixels.swap(g.trackPixels);
    g.trackCount.store(0);
    g.trackPointPending.store(0);  // no entry [0] is left to be pending
    g.highlightedTrackPoint.store(-1);
  }
  // The memory itself is released here, outside the lock.
}

namespace {

// Gives the store one zero entry in each array and a count of 0; under the lock.
void MakeEmptyStore() {
  std::vector<TrackPoint> points;
  std::vector<PixelPoint> pixels;
  if (ResizeArray(points, 1) && ResizeArray(pixels, 1)) {
    g.trackPoints.swap(points);
    g.trackPixels.swap(pixels);
  }
  g.trackCount.store(0);
  g.trackPointPending.store(0);
}

// Gives the first `count` points their pixels on the map of `calibration`.
void PlaceTrackOnMap(const MapCalibration& calibration, const std::vector<TrackPoint>& points,
                     std::vector<PixelPoint>& pixels, size_t count) {
  for (size_t i = 0; i < count && i < points.size() && i < pixels.size(); ++i)
    PositionToPixel(calibration, points[i].longitude, points[i].latitude, pixels[i].x, pixels[i].y);
}

}  // namespace

void RebuildTrackPixels() {
  g.highlightedTrackPoint.store(-1);
  {
    auto lock = LockTrackArrays();
    if (g.trackPoints.empty() || g.trackPixels.empty()) {
      // No track memory yet (or only half of it): a fresh empty store.
      MakeEmptyStore();
      return;
    }
  }
  // The cursor is set with no lock held: from another thread the backend may have to wait
  // for the user-interface thread, which may be drawing the track meanwhile.
  BeginWaitCursor();
  {
    auto lock = LockTrackArrays();
    if (g.trackPoints.empty() || g.trackPixels.empty()) {
      MakeEmptyStore();  // freed in between
    } else {
      const MapCalibration calibration = CurrentCalibration();
      PlaceTrackOnMap(calibration, g.trackPoints, g.trackPixels, CommittedHeld());
    }
  }
  EndWaitCursor();
}

bool ReplaceTrackPoints(std::vector<TrackPoint> points) {
  const size_t count = points.size();
  // At least one entry each, as an empty store has.
  const size_t entries = count == 0 ? 1 : count;
  std::vector<PixelPoint> pixels;
  if (!ResizeArray(points, entries) || !ResizeArray(pixels, entries)) return false;
  // The pixels are computed aside, with no lock held: the overlay and the worker go on with
  // the old track meanwhile.
  BeginWaitCursor();
  const MapCalibration placedOn = CurrentCalibration();
  PlaceTrackOnMap(placedOn, points, pixels, count);
  PixelsPlacedAside();
  {
    auto lock = LockTrackArrays();
    // A map change in between has recomputed the old track for its map: the new one is
    // placed on that map too before it takes the old one's place.
    const MapCalibration now = CurrentCalibration();
    if (!SameCalibration(now, placedOn)) PlaceTrackOnMap(now, points, pixels, count);
    g.trackPoints.swap(points);
    g.trackPixels.swap(pixels);
    g.trackCount.store(static_cast<int32_t>(count));
    g.trackPointPending.store(0);
    g.highlightedTrackPoint.store(-1);
  }
  EndWaitCursor();
  return true;
  // The old track's memory, now in `points` and `pixels`, is released here, outside the lock.
}

bool StoreTrackFix(int32_t pixelX, int32_t pixelY, float latitude, float longitude, float speed) {
  const LocalTime now = GetLocalTime();
  TrackPoint point;
  point.latitude = latitude;
  point.longitude = longitude;
  point.day = now.day;
  point.month = now.month;
  point.year = now.year;
  point.hour = now.hour;
  point.minute = now.minute;
  point.second = now.second;
  point.speed = speed;
  {
    auto lock = LockTrackArrays();
    // A command that has just cleared the flags ("Stop", "Load", "Clear") wins over a fix the
    // worker took before it saw them.
    if (g.showTrack.load() != 1 || g.recordingTrack.load() != 1) return true;
    const int32_t count = g.trackCount.load();
    const size_t index = count > 0 ? static_cast<size_t>(count) : 0;
    // Each array on its own: a failed growth keeps what the array held, so the committed
    // points stay whole for the overlay and for saving.
    if (ResizeArray(g.trackPoints, index + 1) && ResizeArray(g.trackPixels, index + 1)) {
      g.trackPoints[index] = point;
      g.trackPixels[index] = PixelPoint{pixelX, pixelY};
      g.trackPointPending.store(1);
      return true;
    }
    g.trackPointPending.store(0);
    g.showTrack.store(0);
  }
  ShowStoreError(u"Memory realloc error!!", u"Track error");
  UpdateMapMenus();
  return false;
}

void CommitTrackPoint() {
  auto lock = LockTrackArrays();
  // Only a point that is still pending: "Stop" or "Clear" in between has dropped it.
  if (g.trackPointPending.load() != 1) return;
  const int32_t count = g.trackCount.load();
  const size_t next = static_cast<size_t>(count) + 1;
  if (count >= 0 && next <= g.trackPoints.size() && next <= g.trackPixels.size())
    g.trackCount.store(count + 1);
  g.trackPointPending.store(0);
}

void SaveTrack() {
  if (g.trackCount.load() == 0) {
    if (HasUi())
      ui().MessageBox(u"The track is empty: there is nothing to save.", u"Save Track",
                      MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The committed points only, never the pending entry, copied out under the lock and then
  // written with no lock held.
  SaveDataFile(TRACK_FILTER, u"trk", u"Track error", []() -> std::optional<std::vector<uint8_t>> {
    auto lock = LockTrackArrays();
    const size_t held = CommittedHeld();
    try {
      std::vector<uint8_t> bytes(held * TRACK_POINT_SIZE);
      for (size_t i = 0; i < held; ++i)
        EncodeTrackPoint(g.trackPoints[i], &bytes[i * TRACK_POINT_SIZE]);
      return bytes;
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }, [](const std::vector<uint8_t>& bytes) { MarkTrackSaved(bytes.data(), bytes.size()); });
}

void LoadTrack() {
  dataFileTarget = dataFilePath;
  PickDataFileToOpen(TRACK_FILTER);
  if (dataFilePath[0] == 0) return;
  PrepareDataFileName(dataFilePath, u"trk");

  File file;
  if (!file.Open(dataFilePath, OpenMode::ReadExisting)) {
    ShowStoreError(u"File does not exist !!!", u"Load Track");
    return;
  }
  const int64_t size = file.Size();
  if (size <= 0) return;  // an empty file leaves the current track

  // The command has cleared recordingTrack; a cycle the worker began before it saw that
  // ends before the old track goes, so that no live fix lands in the loaded one.
  std::optional<WorkerKeptOut> keptOut;
  keptOut.emplace();
  // The old track stays shown until the loaded one takes its place whole.
  const size_t count = static_cast<size_t>(size) / TRACK_POINT_SIZE;
  std::vector<TrackPoint> points;
  bool replaced = false;
  bool readFailed = false;
  bool notATrack = false;
  if (ResizeArray(points, count)) {
    size_t at = 0;
    const size_t read = ReadRecords(file, TRACK_POINT_SIZE, count, [&](const uint8_t* record) {
      points[at] = DecodeTrackPoint(record);
      // Random bytes or another kind of file: one impossible record refuses the whole file.
      if (!IsPossibleTrackPoint(points[at])) {
        notATrack = true;
        return false;
      }
      ++at;
      return true;
    });
    // A short read is as bad as none: its record would be half zeros.
    if (!notATrack && read < count) readFailed = true;
    // The unread points stay zero.
    if (!notATrack) replaced = ReplaceTrackPoints(std::move(points));
  }
  keptOut.reset();
  file.Close();
  if (notATrack) {
    ShowStoreError(u"Not a track file", u"Load error");
    return;
  }
  if (!replaced) {
    g.showTrack.store(0);
    // No room for the loaded track: the old one goes all the same, for an empty one-entry
    // store.
    FreeTrack();
    RebuildTrackPixels();
    ShowStoreError(u"Memory alloc error!!", u"Track error");
    return;
  }
  if (readFailed)
    ShowStoreError(u"File read error !!!", u"Disk error");
  else
    MarkTrackKept();
}

}  // namespace vm
