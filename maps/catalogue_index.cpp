// Glossary
//   key      a map's scale key (ScaleKey of its calibration's mean scale)
//   k_min    the smallest pixels per metre of the calibration's three reference pairs
//   R        the largest picture distance from a reference pixel to a corner of the picture
//   D        metres from its nearest reference point beyond which no position lands on the
//            picture: (R + 4) / k_min with a margin
//   box      latitudes and longitudes within D of some reference point
//
// Why the box holds: the trilateration places a position on a circle around the second point
// of a reference pair, of radius (distance to that point) x (the pair's pixels per metre),
// whether the circles meet or are made to touch. A pixel strictly inside the picture is at
// most R from that point's pixel, so the position lies within R / k_min metres (give or take
// the rounding of a pixel and the whole metres that order the points) of that reference point
// and so of its nearest one. A degree of latitude is at least 110,574 m on the ellipsoid and
// a degree of longitude at least 111,319 m x cos(latitude).
#include "maps/catalogue_index.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/state.h"
#include "geo/calibration.h"
#include "maps/best_map.h"
#include "platform/files.h"
#include "platform/folder_watch.h"
#include "platform/path_stamp.h"

namespace vm {
namespace {

constexpr const WChar* CATALOGUE = u"Maps.dat";

// A stamp this close to the wall clock (or ahead of it) may hide a second write within the
// same tick of the file system's clock: the file is read again until its stamp is older.
constexpr int64_t RECENT_NS = 2'000'000'000;

// The longest a definition changed in place (its folder untouched) goes unnoticed: the map
// check's period.
constexpr int64_t FULL_REFRESH_NS = 7'000'000'000;

// Conservative metres per degree (see the glossary), and how far from a pole the longitude
// still bounds anything.
constexpr double METRES_PER_DEGREE_LATITUDE = 110000.0;
constexpr double METRES_PER_DEGREE_LONGITUDE_AT_EQUATOR = 111000.0;
constexpr double POLAR_LATITUDE = 89.0;
constexpr double PI = 3.14159265358979323846;

std::atomic<uint64_t> stampsAsked{0};

// A file's or folder's stamp, counted (CatalogueStampsAsked).
FileStamp AskStamp(const std::string& host) {
  stampsAsked.fetch_add(1);
  return HostPathStamp(host);
}

bool Recent(const FileStamp& stamp, int64_t now) {
  return stamp.size >= 0 && (stamp.modifiedNs > now - RECENT_NS);
}

// What a search needs of a definition record.
struct Record {
  MapCalibration calibration;
  WChar bitmapPathStart = 0;  // the first unit of the picture's path (0: none)
  int32_t bitmapWidth = 0;
  int32_t bitmapHeight = 0;
  bool operator==(const Record& other) const {
    return std::memcmp(&calibration, &other.calibration, sizeof calibration) == 0 &&
           bitmapPathStart == other.bitmapPathStart && bitmapWidth == other.bitmapWidth &&
           bitmapHeight == other.bitmapHeight;
  }
};

// The bytes of a definition file read over `before`, as the one scratch record of a walk
// takes them: a short file replaces only the leading part.
Record Overlay(const std::vector<uint8_t>& bytes, const Record& before) {
  MapDefinition d;
  d.calibration = before.calibration;
  d.bitmapPath[0] = before.bitmapPathStart;
  d.bitmapWidth = before.bitmapWidth;
  d.bitmapHeight = before.bitmapHeight;
  DecodeMapDefinitionPrefix(bytes.data(), bytes.size(), d);
  return {d.calibration, d.bitmapPath[0], d.bitmapWidth, d.bitmapHeight};
}

struct Box {
  bool bounded = false;  // false: every position is tried
  bool longitudeBounded = false;
  double south = 0, north = 0, west = 0, east = 0;
};

// A map as the search sees it: usable when it may ever win (calibrated, a picture named and
// sized, a scale key of at least 1).
struct Shape {
  bool usable = false;
  int64_t key = 0;
  double scale = 0.0;
  Box box;
};

Box BoxOf(const Record& r) {
  Box box;
  const MapCalibration& c = r.calibration;
  double kMin = INFINITY;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (i != j) kMin = std::min(kMin, ReferencePairScale(c, i, j));
    }
  }
  double reach = 0.0;  // R
  const double cornerX[2] = {0.0, static_cast<double>(r.bitmapWidth)};
  const double cornerY[2] = {0.0, static_cast<double>(r.bitmapHeight)};
  for (int i = 0; i < 3; ++i) {
    for (double x : cornerX) {
      for (double y : cornerY)
        reach = std::max(reach, std::hypot(x - c.pixelX[i], y - c.pixelY[i]));
    }
  }
  if (!(kMin > 0.0) || !std::isfinite(kMin) || !std::isfinite(reach)) return box;
  const double metres = (reach + 4.0) / kMin * 1.01 + 5.0;  // D
  const double dLatitude = metres / METRES_PER_DEGREE_LATITUDE;
  box.south = INFINITY;
  box.north = -INFINITY;
  box.west = INFINITY;
  box.east = -INFINITY;
  box.longitudeBounded = true;
  for (int i = 0; i < 3; ++i) {
    const double lat = c.latitude[i], lon = c.longitude[i];
    if (!(lat >= -90.0 && lat <= 90.0) || !(lon >= -180.0 && lon <= 180.0)) return Box{};
    box.south = std::min(box.south, lat - dLatitude);
    box.north = std::max(box.north, lat + dLatitude);
    const double farthest = std::fabs(lat) + dLatitude;
    if (farthest >= POLAR_LATITUDE) {
      box.longitudeBounded = false;
      continue;
    }
    const double dLongitude =
        metres / (METRES_PER_DEGREE_LONGITUDE_AT_EQUATOR * std::cos(farthest * PI / 180.0));
    if (lon - dLongitude < -180.0 || lon + dLongitude > 180.0) box.longitudeBounded = false;
    box.west = std::min(box.west, lon - dLongitude);
    box.east = std::max(box.east, lon + dLongitude);
  }
  box.bounded = std::isfinite(box.south) && std::isfinite(box.north);
  return box;
}

Shape ShapeOf(const Record& r) {
  Shape s;
  const MapCalibration& c = r.calibration;
  if (c.pixelX[0] == c.pixelX[1] && c.pixelY[0] == c.pixelY[1]) return s;  // uncalibrated
  if (r.bitmapPathStart == 0 || r.bitmapWidth <= 1 || r.bitmapHeight <= 1) return s;
  s.scale = CalibrationScale(c);
  s.key = ScaleKey(s.scale);
  if (s.key < 1) return s;  // never above any reference (0 at least)
  s.usable = true;
  s.box = BoxOf(r);
  return s;
}

enum class Contents { Missing, Whole, Short };

struct Entry {
  std::u16string path;  // as the catalogue lists it
  std::string host;     // the definition's host path
  int folder = 0;
  FileStamp stamp;  // of the definition when it was read
  Contents contents = Contents::Missing;
  std::vector<uint8_t> bytes;  // what was read (up to a whole record)
  Record own;                  // a whole file's record, or an all-zero one for a missing file
  Record effective;            // the scratch record after this entry, none skipped before it
  Shape shape;                 // of `effective`
  bool shaped = false;         // `shape` is worked out for `effective`
};

struct Folder {
  std::string host;
  FileStamp stamp;
};

struct Catalogue {
  std::mutex lock;
  std::string host;  // of "Maps.dat"; empty: nothing held
  FileStamp stamp;
  std::vector<uint8_t> listed;  // the whole entries' bytes
  bool written = true;          // the program wrote something since the last refresh
  std::vector<Entry> entries;
  std::vector<Folder> folders;
  std::vector<int> order;  // usable entries by key (highest first), then by position
  std::unordered_map<std::u16string, std::vector<int>> byPath;
  bool anyShort = false;
  int64_t lastFullNs = 0;  // wall clock of the last full refresh
  // The folders of "Maps.dat" and of every definition, watched: while none of them has seen
  // a change since the last full refresh, the next one asks no file. `watchReady` once a full
  // refresh has run from start to end with the watch in place.
  FolderWatch watch;
  bool watchReady = false;
};

Catalogue& Held() {
  static Catalogue catalogue;
  return catalogue;
}

std::string FolderOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == std::string::npos ? std::string() : host.substr(0, slash);
}

// Reads entry `e`'s definition as ReadMapDefinition does; true when what was read differs.
bool ReadDefinition(Entry& e) {
  File file;
  Contents contents = Contents::Missing;
  std::vector<uint8_t> bytes;
  FileStamp stamp;
  if (file.OpenHost(e.host, OpenMode::ReadExisting)) {
    stamp = file.Stamp();
    bytes.resize(MAP_DEFINITION_SIZE);
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    contents = bytes.size() == MAP_DEFINITION_SIZE ? Contents::Whole : Contents::Short;
  }
  e.stamp = stamp;
  if (contents == e.contents && bytes == e.bytes) return false;
  e.contents = contents;
  e.bytes = std::move(bytes);
  e.own = contents == Contents::Whole ? Overlay(e.bytes, Record{}) : Record{};
  return true;
}

// The scratch record after each entry, the shapes, the order.
void Index(Catalogue& c) {
  Record scratch;
  c.anyShort = false;
  c.order.clear();
  for (size_t i = 0; i < c.entries.size(); ++i) {
    Entry& e = c.entries[i];
    const Record before = e.effective;
    scratch = e.contents == Contents::Short ? Overlay(e.bytes, scratch) : e.own;
    if (e.contents == Contents::Short) c.anyShort = true;
    if (!e.shaped || !(before == scratch)) e.shape = ShapeOf(scratch);
    e.shaped = true;
    e.effective = scratch;
    if (e.shape.usable) c.order.push_back(static_cast<int>(i));
  }
  std::sort(c.order.begin(), c.order.end(), [&](int a, int b) {
    const int64_t ka = c.entries[a].shape.key, kb = c.entries[b].shape.key;
    return ka != kb ? ka > kb : a < b;
  });
}

// Reads "Maps.dat" again; definitions already held under the same path are kept when their
// stamp has not changed. True when the list changed.
bool ReadList(Catalogue& c, int64_t now) {
  std::vector<uint8_t> listed;
  File file;
  if (file.Open(CATALOGUE, OpenMode::ReadExisting)) {
    c.stamp = file.Stamp();
    const int64_t size = file.Size();
    if (size > 0) {
      listed.resize(static_cast<size_t>(size) / MAP_ENTRY_SIZE * MAP_ENTRY_SIZE);
      size_t done = 0;
      while (done < listed.size()) {
        const size_t got = file.Read(listed.data() + done, listed.size() - done);
        if (got == 0) break;
        done += got;
      }
      listed.resize(done / MAP_ENTRY_SIZE * MAP_ENTRY_SIZE);
    }
  } else {
    c.stamp = FileStamp{};
  }
  if (listed == c.listed && !c.written) return false;
  c.listed = std::move(listed);

  std::unordered_map<std::string, Entry*> old;
  for (Entry& e : c.entries) old.emplace(e.host, &e);
  std::vector<Entry> entries;
  std::vector<Folder> folders;
  std::unordered_map<std::string, int> folderIndex;
  entries.reserve(c.listed.size() / MAP_ENTRY_SIZE);
  for (size_t at = 0; at < c.listed.size(); at += MAP_ENTRY_SIZE) {
    const MapEntry listedEntry = DecodeMapEntry(c.listed.data() + at);
    Entry e;
    e.path.assign(listedEntry.path, WideLength(listedEntry.path, MAP_ENTRY_UNITS));
    WChar terminated[PATH_UNITS] = {};
    WideCopy(terminated, PATH_UNITS, e.path);
    e.host = HostPath(terminated);
    const std::string folder = FolderOf(e.host);
    const auto [it, added] = folderIndex.emplace(folder, static_cast<int>(folders.size()));
    if (added) folders.push_back({folder, AskStamp(folder)});
    e.folder = it->second;
    const auto known = old.find(e.host);
    const bool keep = known != old.end() && !c.written && !Recent(known->second->stamp, now) &&
                      AskStamp(e.host) == known->second->stamp;
    if (keep) {
      const Entry& k = *known->second;
      e.stamp = k.stamp;
      e.contents = k.contents;
      e.bytes = k.bytes;
      e.own = k.own;
    } else {
      ReadDefinition(e);
    }
    entries.push_back(std::move(e));
  }
  c.entries = std::move(entries);
  c.folders = std::move(folders);
  c.byPath.clear();
  for (size_t i = 0; i < c.entries.size(); ++i)
    c.byPath[c.entries[i].path].push_back(static_cast<int>(i));
  // Every scratch record is worked out afresh.
  for (Entry& e : c.entries) e.shaped = false;
  return true;
}

// The folders to watch: that of "Maps.dat" and those of the definitions.
std::vector<std::string> FoldersToWatch(const Catalogue& c) {
  std::vector<std::string> folders{FolderOf(c.host)};
  for (const Folder& folder : c.folders)
    if (folder.host != folders.front()) folders.push_back(folder.host);
  return folders;
}

void Refresh(Catalogue& c, CatalogueRefresh how) {
  const int64_t now = WallClockNs();
  const std::string host = HostPath(CATALOGUE);
  // Every definition's own stamp at least once a check period, also when no map check runs
  // (a playback without a receiver); but not while the watched folders have seen nothing.
  const bool due = how == CatalogueRefresh::Full || now - c.lastFullNs > FULL_REFRESH_NS ||
                   now < c.lastFullNs;
  bool full = c.written || host != c.host;
  if (!full && due) {
    const bool quiet = c.watchReady && !c.watch.TakeChanges();
    full = !quiet;
    if (quiet) c.lastFullNs = now;
  }
  if (full) {
    c.lastFullNs = now;
    c.watch.TakeChanges();  // what happened before this look is seen by it
  }
  // A watch in place before this refresh began covers whatever changes during it.
  const bool watchedBefore = !c.watch.Folders().empty();
  if (host != c.host) {
    c.entries.clear();
    c.listed.clear();
    c.host = host;
  }
  bool changed = false;
  const FileStamp listStamp = AskStamp(host);
  if (full || !(listStamp == c.stamp) || Recent(c.stamp, now) || c.stamp.size < 0) {
    changed = ReadList(c, now);
  }
  if (!changed) {
    for (Folder& folder : c.folders) {
      const FileStamp stamp = AskStamp(folder.host);
      const bool folderChanged = full || !(stamp == folder.stamp) || Recent(folder.stamp, now);
      folder.stamp = stamp;
      if (folderChanged) {
        // A file made, removed or renamed over in this folder: its definitions' own stamps.
        for (Entry& e : c.entries) {
          if (&c.folders[e.folder] != &folder) continue;
          if (!(AskStamp(e.host) == e.stamp) || Recent(e.stamp, now))
            changed |= ReadDefinition(e);
        }
      }
    }
    if (!full) {
      for (Entry& e : c.entries) {
        if (Recent(e.stamp, now)) changed |= ReadDefinition(e);
      }
    }
  }
  c.written = false;
  if (changed) Index(c);
  const std::vector<std::string> folders = FoldersToWatch(c);
  if (c.watch.Folders() != folders) {
    c.watch.WatchOnly(folders);
    c.watchReady = false;
  } else if (full && watchedBefore) {
    c.watchReady = true;
  }
}

bool Inside(const Box& box, double longitude, double latitude) {
  if (!box.bounded) return true;
  if (!(latitude >= box.south && latitude <= box.north)) return false;
  return !box.longitudeBounded || (longitude >= box.west && longitude <= box.east);
}

// The position strictly inside the picture, and `margin` pixels more.
bool Shows(const Record& r, float longitude, float latitude, int32_t margin) {
  int32_t x = 0, y = 0;
  PositionToPixel(r.calibration, longitude, latitude, x, y);
  const int64_t m = margin;
  return x > m && x < r.bitmapWidth - m && y > m && y < r.bitmapHeight - m;
}

bool OnTheGlobe(float longitude, float latitude) {
  return latitude >= -90.0f && latitude <= 90.0f && longitude >= -180.0f && longitude <= 180.0f;
}

void Search(const Catalogue& c, const BestMapQuestion& q, BestMapChoice& choice) {
  choice = BestMapChoice{};
  const int64_t reference = ScaleKey(q.referenceScale);
  // A position off the globe's ranges (or no number) is tried on every map.
  const bool boxed = OnTheGlobe(q.longitude, q.latitude);
  const bool aheadBoxed = OnTheGlobe(q.aheadLongitude, q.aheadLatitude);
  const auto shows = [&](const Record& r) {
    return Shows(r, q.longitude, q.latitude, q.marginPixels) &&
           (!q.ahead || Shows(r, q.aheadLongitude, q.aheadLatitude, 0));
  };

  // The current map's entries are skipped, and so never read into the scratch record: a
  // short definition right after them keeps the rest of an earlier entry instead.
  const size_t currentLength = WideLength(q.currentPath, PATH_UNITS);
  std::vector<int> skipped;
  if (currentLength < PATH_UNITS) {
    const auto it = c.byPath.find(std::u16string(q.currentPath, currentLength));
    if (it != c.byPath.end()) skipped = it->second;
  }
  const auto isSkipped = [&](int i) {
    return std::binary_search(skipped.begin(), skipped.end(), i);
  };
  struct Redone {
    int index;
    Record record;
  };
  std::vector<Redone> redone;
  if (c.anyShort) {
    for (const int s : skipped) {
      if (!redone.empty() && redone.back().index > s) continue;  // walked already
      int before = s - 1;
      while (before >= 0 && isSkipped(before)) --before;
      Record scratch;
      if (before >= 0) {
        scratch = c.entries[before].effective;
        for (const Redone& r : redone) {
          if (r.index == before) scratch = r.record;
        }
      }
      for (int t = s + 1; t < static_cast<int>(c.entries.size()); ++t) {
        if (isSkipped(t)) continue;
        const Entry& e = c.entries[t];
        if (e.contents != Contents::Short) break;
        scratch = Overlay(e.bytes, scratch);
        redone.push_back({t, scratch});
      }
    }
  }
  const auto isRedone = [&](int i) {
    for (const Redone& r : redone) {
      if (r.index == i) return true;
    }
    return false;
  };

  int64_t bestKey = reference;
  for (const int i : c.order) {
    const Entry& e = c.entries[i];
    if (e.shape.key <= bestKey) break;
    if (boxed && !Inside(e.shape.box, q.longitude, q.latitude)) continue;
    if (q.ahead && aheadBoxed && !Inside(e.shape.box, q.aheadLongitude, q.aheadLatitude)) continue;
    if (isSkipped(i) || isRedone(i)) continue;
    if (!shows(e.effective)) continue;
    choice.index = i;
    choice.scale = e.shape.scale;
    bestKey = e.shape.key;
    break;
  }
  for (const Redone& r : redone) {
    const Shape shape = ShapeOf(r.record);
    if (!shape.usable || shape.key < bestKey) continue;
    if (shape.key == bestKey &&
        (choice.index < 0 ? shape.key == reference : choice.index < r.index))
      continue;
    if (!shows(r.record)) continue;
    choice.index = r.index;
    choice.scale = shape.scale;
    bestKey = shape.key;
  }
  if (choice.index >= 0) WideCopy(choice.path, PATH_UNITS, c.entries[choice.index].path);
}

}  // namespace

void RefreshCatalogue(CatalogueRefresh how) {
  Catalogue& c = Held();
  const std::lock_guard<std::mutex> hold(c.lock);
  Refresh(c, how);
}

void NoteCatalogueWritten() {
  Catalogue& c = Held();
  const std::lock_guard<std::mutex> hold(c.lock);
  c.written = true;
}

void ForgetCatalogue() {
  Catalogue& c = Held();
  const std::lock_guard<std::mutex> hold(c.lock);
  c.host.clear();
  c.stamp = FileStamp{};
  c.listed.clear();
  c.entries.clear();
  c.folders.clear();
  c.order.clear();
  c.byPath.clear();
  c.written = true;
  c.lastFullNs = 0;
  c.watch.WatchOnly({});
  c.watchReady = false;
}

namespace {
std::mutex searchHookLock;
std::function<void()> searchHook;  // set by tests only
}  // namespace

uint64_t CatalogueStampsAsked() { return stampsAsked.load(); }

void SetCatalogueSearchHook(std::function<void()> hook) {
  const std::lock_guard<std::mutex> hold(searchHookLock);
  searchHook = std::move(hook);
}

int FindBestMap(const BestMapQuestion& question, BestMapChoice& choice) {
  std::function<void()> hook;
  {
    const std::lock_guard<std::mutex> hold(searchHookLock);
    hook = searchHook;
  }
  if (hook) hook();
  Catalogue& c = Held();
  const std::lock_guard<std::mutex> hold(c.lock);
  Refresh(c, CatalogueRefresh::Quick);
  const int count = static_cast<int>(c.entries.size());
  g.catalogueCount.store(count);
  choice = BestMapChoice{};
  if (count == 0) return 0;
  Search(c, question, choice);
  return count;
}

void SearchHeldCatalogue(const BestMapQuestion& question, BestMapChoice& choice) {
  Catalogue& c = Held();
  const std::lock_guard<std::mutex> hold(c.lock);
  Search(c, question, choice);
}

}  // namespace vm
