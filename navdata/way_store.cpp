#include "navdata/way_store.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/cooperation.h"
#include "core/bytes.h"
#include "core/file_pickers.h"
#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "core/text_helpers.h"
#include "geo/calibration.h"
#include "geo/geodesic.h"
#include "geo/pixel_position.h"
#include "navdata/data_files.h"
#include "navdata/store_arrays.h"
#include "navdata/unsaved_data.h"
#include "navdata/track_store.h"
#include "overlay/overlays.h"
#include "overlay/status_line.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace vm {

std::atomic<size_t> wayEntryLimit{SIZE_MAX};
std::atomic<uint32_t> wayGeneration{0};

namespace {

// The pickers' filter: title, pattern, each ended by a 0 unit, and one more 0 unit.
constexpr WChar WAY_FILTER[] = u"Way file\0*.way\0";

// One vertex in a .way file: latitude float32, then longitude float32, little-endian.
constexpr size_t WAY_VERTEX_BYTES = 8;

// The array a way without vertices has: room for the first vertex and the one after it.
constexpr size_t EMPTY_WAY_VERTICES = 2;

// Every measured way is shown 3 % longer than the sum of its geodesic steps.
constexpr float WAY_LENGTH_SCALE = 1.03f;


bool ResizeWay(std::vector<WayVertex>& v, size_t vertices) {
  return ResizeStoreArray(v, vertices, wayEntryLimit.load());
}

// Vertices the array really holds. Under the lock.
size_t HeldVertices() { return HeldEntries(g.wayCount.load(), g.wayVertices); }

// Gives the way a zero-filled array of two vertices and a count of 0. Under the lock.
void MakeEmptyWay() {
  std::vector<WayVertex> empty;
  if (ResizeWay(empty, EMPTY_WAY_VERTICES)) g.wayVertices.swap(empty);
  g.wayCount.store(0);
  wayGeneration.fetch_add(1);
}

}  // namespace

void FreeWay() {
  std::vector<WayVertex> vertices;
  {
    auto lock = LockWayArray();
    vertices.swap(g.wayVertices);
    g.wayCount.store(0);
    wayGeneration.fetch_add(1);
  }
  // The memory itself is released here, outside the lock.
}

void RebuildWayPixels() {
  {
    auto lock = LockWayArray();
    if (g.wayVertices.empty()) {
      // No way memory yet (before the first map, or after a free).
      MakeEmptyWay();
      return;
    }
  }
  // The cursor is set with no lock held: from another thread (a best-map switch) the backend
  // may have to wait for the user-interface thread, which may be drawing the way meanwhile.
  BeginWaitCursor();
  {
    auto lock = LockWayArray();
    if (g.wayVertices.empty()) {
      MakeEmptyWay();  // freed in between
    } else {
      const MapCalibration calibration = CurrentCalibration();
      PlaceOnMap(calibration, g.wayVertices, HeldVertices());
    }
  }
  EndWaitCursor();
}

bool ReplaceWayVertices(std::vector<WayVertex> vertices) {
  const size_t count = vertices.size();
  if (count > static_cast<size_t>(INT32_MAX) - EMPTY_WAY_VERTICES ||
      !ResizeWay(vertices, count + EMPTY_WAY_VERTICES)) {
    if (count != 0) return false;
    // No memory for a fresh empty array: the one there is stays, emptied.
    auto lock = LockWayArray();
    g.wayCount.store(0);
    wayGeneration.fetch_add(1);
    return true;
  }
  // The pixels are computed aside, with no lock held: the overlay goes on drawing the old way
  // meanwhile.
  BeginWaitCursor();
  const MapCalibration placedOn = CurrentCalibration();
  PlaceOnMap(placedOn, vertices, count);
  PixelsPlacedAside();
  {
    auto lock = LockWayArray();
    // A map change in between has recomputed the old way for its map: the new one is placed
    // on that map too before it takes the old one's place.
    const MapCalibration now = CurrentCalibration();
    if (!SameCalibration(now, placedOn)) PlaceOnMap(now, vertices, count);
    g.wayVertices.swap(vertices);
    g.wayCount.store(static_cast<int32_t>(count));
    wayGeneration.fetch_add(1);
  }
  EndWaitCursor();
  return true;
  // The old way's memory, now in `vertices`, is released here, outside the lock.
}

bool AppendWayVertex(PixelPoint picture) {
  // The position is found before the lock is taken: it walks the ellipsoid.
  const MapCalibration calibration = CurrentCalibration();
  float longitude = 0.0f, latitude = 0.0f;
  PixelToPosition(calibration, longitude, latitude, picture.x, picture.y);

  bool grown = false;
  {
    auto lock = LockWayArray();
    const size_t index = HeldVertices();
    // Room for the new vertex and one spare; an array that has it already keeps its size.
    const size_t room = index + 2;
    grown = g.wayVertices.size() >= room || ResizeWay(g.wayVertices, room);
    if (grown) {
      WayVertex& v = g.wayVertices[index];
      v.x = picture.x;
      v.y = picture.y;
      v.latitude = latitude;
      v.longitude = longitude;
      g.wayCount.store(static_cast<int32_t>(index + 1));
      wayGeneration.fetch_add(1);
    }
  }
  if (!grown) {
    // The vertices there are stay; the way is hidden.
    g.showWay.store(0);
    ShowStoreError(u"Memory realloc error!!", u"Plan way error");
    return false;
  }
  DrawWay();  // takes the lock itself
  return true;
}

bool UndoWayVertex() {
  auto lock = LockWayArray();
  const size_t held = HeldVertices();
  if (held == 0) return false;
  const size_t count = held - 1;
  g.wayCount.store(static_cast<int32_t>(count));
  wayGeneration.fetch_add(1);
  // A shrink gives memory back and cannot run short of it: room for count + 1 stays.
  g.wayVertices.resize(count + 1);
  return true;
}

void SaveWay() {
  if (g.wayCount.load() == 0) return;
  // The vertices are copied out as file bytes under the lock and written with no lock held.
  SaveDataFile(WAY_FILTER, u"way", u"Way error", []() -> std::optional<std::vector<uint8_t>> {
    auto lock = LockWayArray();
    const size_t held = HeldVertices();
    try {
      std::vector<uint8_t> bytes(held * WAY_VERTEX_BYTES);
      for (size_t i = 0; i < held; ++i) {
        const WayVertex& v = g.wayVertices[i];
        PutLeF32(&bytes[i * WAY_VERTEX_BYTES], v.latitude);
        PutLeF32(&bytes[i * WAY_VERTEX_BYTES + 4], v.longitude);
      }
      return bytes;
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }, [](const std::vector<uint8_t>& bytes) { MarkWaySaved(bytes.data(), bytes.size()); });
}

void LoadWay() {
  dataFileTarget = dataFilePath;
  PickDataFileToOpen(WAY_FILTER);
  if (dataFilePath[0] == 0) return;
  PrepareDataFileName(dataFilePath, u"way");

  File file;
  if (!file.Open(dataFilePath, OpenMode::ReadExisting)) {
    ShowStoreError(u"File does not exist !!!", u"Load Way");
    return;
  }
  const int64_t size = file.Size();
  if (size <= 0) return;  // an empty file leaves the current way

  // The old way stays shown until the loaded one takes its place whole.
  // A remainder of fewer than 8 bytes is ignored.
  const size_t count = static_cast<size_t>(size) / WAY_VERTEX_BYTES;
  std::vector<WayVertex> vertices;
  // The room the way will have (its spare vertices too) is had first, so that the vertices
  // read take their place without another allocation.
  if (count <= static_cast<size_t>(INT32_MAX) - EMPTY_WAY_VERTICES &&
      ResizeWay(vertices, count + EMPTY_WAY_VERTICES)) {
    vertices.resize(count);
    std::optional<WorkerPause> pause;
    pause.emplace();
    bool readFailed = false;
    bool notAWay = false;
    size_t at = 0;
    const size_t read = ReadRecords(file, WAY_VERTEX_BYTES, count, [&](const uint8_t* record) {
      WayVertex& v = vertices[at++];
      v.latitude = GetLeF32(record);
      v.longitude = GetLeF32(record + 4);
      // Random bytes or another kind of file: one impossible position refuses the file.
      if (!IsPossiblePosition(v.latitude, v.longitude)) notAWay = true;
      return !notAWay;
    });
    // Only whole vertices are taken: a part one stays zero, as do all after it.
    if (!notAWay && read < count) readFailed = true;
    file.Close();
    if (notAWay) {
      g.workerPaused.store(0);
      ShowStoreError(u"Not a way file", u"Load error");
      return;
    }
    const bool replaced = ReplaceWayVertices(std::move(vertices));
    pause.reset();
    if (replaced) {
      if (readFailed)
        ShowStoreError(u"File read error !!!", u"Disk error");
      else
        MarkWayKept();
      return;
    }
  }
  g.showWay.store(0);
  file.Close();
  // No room for the loaded way: the old one goes all the same, for an empty way of two zero
  // vertices.
  FreeWay();
  RebuildWayPixels();
  ShowStoreError(u"Memory alloc error!!", u"Way error");
}

void WayInfoText(WChar (&text)[WAY_INFO_UNITS]) {
  // Each step is measured in metres and added in single precision, in vertex order.
  float sum = 0.0f;
  {
    auto lock = LockWayArray();
    const size_t held = HeldVertices();
    for (size_t i = 1; i < held; ++i) {
      const WayVertex& from = g.wayVertices[i];
      const WayVertex& to = g.wayVertices[i - 1];
      double step = 0.0;
      float bearing = 0.0f;
      GeodesicInverse(step, bearing, from.latitude, from.longitude, to.latitude, to.longitude);
      sum += static_cast<float>(step);
    }
  }
  float d = sum * WAY_LENGTH_SCALE;
  ConvertDistance(&d);  // metres, or thousandths of a mile or of a nautical mile

  const WholeAndTenth length = ThousandthsToWholeAndTenth(d);

  const int32_t unit = g.userSettings.unit.load();
  const char* format = unit == 1   ? "Distance: %d.%d miles"
                       : unit >= 2 ? "Distance: %d.%d nautical miles"
                                   : "Distance: %d.%d km";
  char narrow[WAY_INFO_UNITS];
  std::snprintf(narrow, sizeof narrow, format, static_cast<int>(length.whole),
                static_cast<int>(length.tenth));
  CopyAscii(narrow, text);
}

void ShowWayInfo() {
  WChar text[WAY_INFO_UNITS];
  BeginWaitCursor();
  WayInfoText(text);
  EndWaitCursor();
  if (HasUi()) ui().MessageBox(text, u"Plan way Info", MB_OK);
}

}  // namespace vm
