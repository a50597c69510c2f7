#include "maps/overview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "core/bytes.h"
#include "core/cooperation.h"
#include "core/dialog_helpers.h"
#include "core/menus.h"
#include "core/state.h"
#include "maps/bmp_header.h"
#include "maps/map_open.h"
#include "maps/zoom_steps.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "resources/ids.h"

namespace vm {

namespace {

// ---- names in the cache ----

// FNV-1a, 64 bits: names and checks, not security.
uint64_t Fnv64(const void* data, size_t count, uint64_t hash = 0xcbf29ce484222325ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) {
    hash ^= p[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Every file of one picture's overview starts with the key of its path; the key of the
// picture's version (size and last write) follows, so that the files of an older version are
// told apart and removed when the new one is built.
std::string PathKey(const std::string& hostPath) {
  return Hex(Fnv64(hostPath.data(), hostPath.size()));
}
std::string VersionKey(const FileStamp& stamp) {
  uint8_t bytes[16];
  PutLeU32(bytes, static_cast<uint32_t>(stamp.size));
  PutLeU32(bytes + 4, static_cast<uint32_t>(static_cast<uint64_t>(stamp.size) >> 32));
  PutLeU32(bytes + 8, static_cast<uint32_t>(stamp.modifiedNs));
  PutLeU32(bytes + 12, static_cast<uint32_t>(static_cast<uint64_t>(stamp.modifiedNs) >> 32));
  return Hex(Fnv64(bytes, sizeof bytes));
}

std::string IndexPath(const std::string& folder, const std::string& base) {
  return folder + "/" + base + ".idx";
}
std::string LevelPath(const std::string& folder, const std::string& base, int32_t factor) {
  return folder + "/" + base + "-" + std::to_string(factor) + ".bmp";
}

// ---- the index ----
//
// Bytes, little-endian: "VMOVIDX1"; the picture's size (8) and last write in nanoseconds (8);
// its width and height (4 each); the number of levels (4) and for each its factor, width and
// height (4 each) and its file's size (8); the length of the picture's host path (4) and its
// UTF-8 bytes; and last the FNV-1a of everything before (8).
constexpr char INDEX_MAGIC[8] = {'V', 'M', 'O', 'V', 'I', 'D', 'X', '1'};
constexpr size_t INDEX_LEVEL_BYTES = 20;
constexpr size_t MAX_LEVELS = 32;

struct IndexLevel {
  int32_t factor = 0, width = 0, height = 0;
  int64_t fileSize = 0;
};
struct Index {
  FileStamp stamp;
  int32_t width = 0, height = 0;
  std::vector<IndexLevel> levels;
  std::string hostPath;
};

void PutLe64(std::vector<uint8_t>& out, int64_t v) {
  uint8_t b[8];
  PutLeU32(b, static_cast<uint32_t>(v));
  PutLeU32(b + 4, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
  out.insert(out.end(), b, b + 8);
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  PutLeU32(b, v);
  out.insert(out.end(), b, b + 4);
}
int64_t GetLe64(const uint8_t* p) {
  return static_cast<int64_t>(static_cast<uint64_t>(GetLeU32(p)) |
                              (static_cast<uint64_t>(GetLeU32(p + 4)) << 32));
}

std::vector<uint8_t> EncodeIndex(const Index& index) {
  std::vector<uint8_t> out(INDEX_MAGIC, INDEX_MAGIC + sizeof INDEX_MAGIC);
  PutLe64(out, index.stamp.size);
  PutLe64(out, index.stamp.modifiedNs);
  PutLe32(out, static_cast<uint32_t>(index.width));
  PutLe32(out, static_cast<uint32_t>(index.height));
  PutLe32(out, static_cast<uint32_t>(index.levels.size()));
  for (const IndexLevel& level : index.levels) {
    PutLe32(out, static_cast<uint32_t>(level.factor));
    PutLe32(out, static_cast<uint32_t>(level.width));
    PutLe32(out, static_cast<uint32_t>(level.height));
    PutLe64(out, level.fileSize);
  }
  PutLe32(out, static_cast<uint32_t>(index.hostPath.size()));
  out.insert(out.end(), index.hostPath.begin(), index.hostPath.end());
  PutLe64(out, static_cast<int64_t>(Fnv64(out.data(), out.size())));
  return out;
}

bool DecodeIndex(const std::vector<uint8_t>& in, Index& index) {
  const size_t fixed = sizeof INDEX_MAGIC + 8 + 8 + 4 + 4 + 4;
  if (in.size() < fixed + 4 + 8 || std::memcmp(in.data(), INDEX_MAGIC, sizeof INDEX_MAGIC) != 0)
    return false;
  const size_t body = in.size() - 8;
  if (static_cast<uint64_t>(GetLe64(in.data() + body)) != Fnv64(in.data(), body)) return false;
  const uint8_t* p = in.data() + sizeof INDEX_MAGIC;
  index.stamp.size = GetLe64(p);
  index.stamp.modifiedNs = GetLe64(p + 8);
  index.width = GetLeS32(p + 16);
  index.height = GetLeS32(p + 20);
  const uint32_t count = GetLeU32(p + 24);
  if (count == 0 || count > MAX_LEVELS) return false;
  size_t at = fixed;
  if (body < at + count * INDEX_LEVEL_BYTES + 4) return false;
  index.levels.clear();
  for (uint32_t i = 0; i < count; ++i, at += INDEX_LEVEL_BYTES) {
    const uint8_t* q = in.data() + at;
    index.levels.push_back({GetLeS32(q), GetLeS32(q + 4), GetLeS32(q + 8), GetLe64(q + 12)});
  }
  const uint32_t pathBytes = GetLeU32(in.data() + at);
  at += 4;
  if (body != at + pathBytes) return false;
  index.hostPath.assign(reinterpret_cast<const char*>(in.data() + at), pathBytes);
  return true;
}

bool ReadWholeFile(const std::string& hostPath, std::vector<uint8_t>& bytes) {
  File file;
  if (!file.OpenHost(hostPath, OpenMode::ReadExisting)) return false;
  const int64_t size = file.Size();
  if (size < 0 || size > (1 << 20)) return false;
  bytes.resize(static_cast<size_t>(size));
  return file.Read(bytes.data(), bytes.size()) == bytes.size();
}

// ---- the levels' geometry ----

struct LevelSize {
  int32_t factor, width, height;
};

// Halves of the picture, each rounded up, until the larger side is SMALLEST_LEVEL_SIDE or
// less; at least one.
std::vector<LevelSize> LevelSizes(int32_t width, int32_t height) {
  std::vector<LevelSize> sizes;
  int32_t factor = 1, w = width, h = height;
  do {
    factor *= 2;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    sizes.push_back({factor, w, h});
  } while (std::max(w, h) > SMALLEST_LEVEL_SIDE && sizes.size() < MAX_LEVELS);
  return sizes;
}

uint32_t LevelStride(int32_t width) { return (static_cast<uint32_t>(width) + 3u) & ~3u; }

uint64_t LevelRowsOffset(int entries) {
  return BMP_HEAD_SIZE + static_cast<uint64_t>(entries) * PALETTE_ENTRY_SIZE;
}

int64_t LevelFileSize(const LevelSize& size, int entries) {
  return static_cast<int64_t>(LevelRowsOffset(entries) +
                              static_cast<uint64_t>(LevelStride(size.width)) * size.height);
}

// A level file as written: a bottom-up 8-bit BMP of the whole colour table.
bool LevelFileWhole(const std::string& hostPath, const IndexLevel& level) {
  File file;
  if (!file.OpenHost(hostPath, OpenMode::ReadExisting) || file.Size() != level.fileSize)
    return false;
  uint8_t head[BMP_HEAD_SIZE];
  if (file.Read(head, sizeof head) != sizeof head) return false;
  BmpLayout layout;
  return DecodeBmpLayout(head, sizeof head, static_cast<uint64_t>(level.fileSize), layout) ==
             BmpRefusal::None &&
         layout.bitCount == 8 && layout.width == level.width && layout.height == level.height &&
         !layout.topDown && GetLeU32(head + 2) == static_cast<uint32_t>(level.fileSize);
}

// ---- the reduction ----

// The palette entry nearest to a colour. The colour cube is cut into cells of 8 x 8 x 8; a
// cell keeps the entries that can be nearest to some colour inside it (those no farther from
// the cell than the nearest entry's farthest corner), so that a search looks at a few entries
// and still finds exactly the one a search of all would.
class NearestEntry {
 public:
  NearestEntry(const uint8_t* table, int entries) : entries_(entries) {
    for (int i = 0; i < entries; ++i) {
      blue_[i] = table[i * 4];
      green_[i] = table[i * 4 + 1];
      red_[i] = table[i * 4 + 2];
    }
    starts_.reserve(CELLS + 1);
    for (int cell = 0; cell < CELLS; ++cell) {
      starts_.push_back(static_cast<uint32_t>(candidates_.size()));
      const int lo[3] = {(cell >> 10) * 8, ((cell >> 5) & 31) * 8, (cell & 31) * 8};
      int32_t nearDist[256], bound = INT32_MAX;
      for (int i = 0; i < entries; ++i) {
        const int c[3] = {red_[i], green_[i], blue_[i]};
        int32_t near = 0, far = 0;
        for (int k = 0; k < 3; ++k) {
          const int hi = lo[k] + 7;
          const int dn = c[k] < lo[k] ? lo[k] - c[k] : c[k] > hi ? c[k] - hi : 0;
          const int df = std::max(std::abs(c[k] - lo[k]), std::abs(c[k] - hi));
          near += dn * dn;
          far += df * df;
        }
        nearDist[i] = near;
        bound = std::min(bound, far);
      }
      for (int i = 0; i < entries; ++i)
        if (nearDist[i] <= bound) candidates_.push_back(static_cast<uint8_t>(i));
    }
    starts_.push_back(static_cast<uint32_t>(candidates_.size()));
  }

  uint8_t Find(int red, int green, int blue) {
    const uint32_t packed = (static_cast<uint32_t>(red) << 16) | (green << 8) | blue;
    if (packed == lastColour_) return lastEntry_;
    const int cell = ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
    int32_t best = INT32_MAX;
    uint8_t entry = 0;
    for (uint32_t k = starts_[cell]; k < starts_[cell + 1]; ++k) {
      const int i = candidates_[k];
      const int dr = red - red_[i], dg = green - green_[i], db = blue - blue_[i];
      const int32_t d = dr * dr + dg * dg + db * db;
      if (d < best) best = d, entry = static_cast<uint8_t>(i);
    }
    lastColour_ = packed;
    lastEntry_ = entry;
    return entry;
  }

  int Red(int i) const { return red_[i]; }
  int Green(int i) const { return green_[i]; }
  int Blue(int i) const { return blue_[i]; }

 private:
  static constexpr int CELLS = 32 * 32 * 32;
  int entries_;
  int red_[256] = {}, green_[256] = {}, blue_[256] = {};
  std::vector<uint32_t> starts_;
  std::vector<uint8_t> candidates_;
  uint32_t lastColour_ = UINT32_MAX;
  uint8_t lastEntry_ = 0;
};

// The level row reduced from rows `upper` and `lower` (null: the last row of a picture of odd
// height) of `width` pixels.
void ReduceRows(const uint8_t* upper, const uint8_t* lower, int32_t width, NearestEntry& nearest,
                uint8_t* out) {
  const int32_t outWidth = (width + 1) / 2;
  for (int32_t x = 0; x < outWidth; ++x) {
    const int32_t x0 = 2 * x, x1 = 2 * x + 1;
    int r = 0, gr = 0, b = 0, n = 0;
    auto add = [&](uint8_t i) {
      r += nearest.Red(i);
      gr += nearest.Green(i);
      b += nearest.Blue(i);
      ++n;
    };
    add(upper[x0]);
    if (x1 < width) add(upper[x1]);
    if (lower) {
      add(lower[x0]);
      if (x1 < width) add(lower[x1]);
    }
    out[x] = nearest.Find((r + n / 2) / n, (gr + n / 2) / n, (b + n / 2) / n);
  }
}

// One level being written: it takes the rows of the level before, top row first, and passes
// each of its own on to the next.
struct LevelWriter {
  LevelSize size{};
  std::string hostPath;
  ReplacingFile file;
  uint32_t stride = 0;
  uint64_t rowsOffset = 0;
  std::vector<uint8_t> pending;  // an upper row waiting for the one below it
  bool hasPending = false;
  std::vector<uint8_t> row;  // the level's row being made, stride bytes
  int32_t nextRow = 0;
};

class PyramidWriter {
 public:
  PyramidWriter(std::vector<std::unique_ptr<LevelWriter>>& levels, NearestEntry& nearest,
                int32_t pictureWidth)
      : levels_(levels), nearest_(nearest), pictureWidth_(pictureWidth) {}

  // Row `row` (of the picture for level 0's input) goes into level `k`.
  bool Feed(size_t k, const uint8_t* row) {
    LevelWriter& level = *levels_[k];
    const int32_t inWidth = k == 0 ? pictureWidth_ : levels_[k - 1]->size.width;
    if (!level.hasPending) {
      std::memcpy(level.pending.data(), row, static_cast<size_t>(inWidth));
      level.hasPending = true;
      return true;
    }
    level.hasPending = false;
    return Emit(k, level.pending.data(), row, inWidth);
  }

  // The input of level `k` and of those after it has ended.
  bool Finish(size_t k) {
    for (; k < levels_.size(); ++k) {
      LevelWriter& level = *levels_[k];
      const int32_t inWidth = k == 0 ? pictureWidth_ : levels_[k - 1]->size.width;
      if (level.hasPending) {
        level.hasPending = false;
        if (!Emit(k, level.pending.data(), nullptr, inWidth)) return false;
      }
    }
    return true;
  }

 private:
  bool Emit(size_t k, const uint8_t* upper, const uint8_t* lower, int32_t inWidth) {
    LevelWriter& level = *levels_[k];
    ReduceRows(upper, lower, inWidth, nearest_, level.row.data());
    if (level.nextRow >= level.size.height) return false;
    const int64_t at = static_cast<int64_t>(level.rowsOffset) +
                       static_cast<int64_t>(level.size.height - 1 - level.nextRow) * level.stride;
    ++level.nextRow;
    if (!level.file.WriteAt(at, level.row.data(), level.stride)) return false;
    return k + 1 >= levels_.size() || Feed(k + 1, level.row.data());
  }

  std::vector<std::unique_ptr<LevelWriter>>& levels_;
  NearestEntry& nearest_;
  int32_t pictureWidth_;
};

std::vector<uint8_t> LevelHead(const LevelSize& size, int entries, const uint8_t* table) {
  const uint64_t rowsOffset = LevelRowsOffset(entries);
  std::vector<uint8_t> head(static_cast<size_t>(rowsOffset), 0);
  head[0] = 'B';
  head[1] = 'M';
  PutLeU32(&head[2], static_cast<uint32_t>(LevelFileSize(size, entries)));
  PutLeU32(&head[10], static_cast<uint32_t>(rowsOffset));
  PutLeU32(&head[14], BMP_INFO_HEADER_SIZE);
  PutLeS32(&head[18], size.width);
  PutLeS32(&head[22], size.height);
  PutLeU16(&head[26], 1);
  PutLeU16(&head[28], 8);
  PutLeU32(&head[34], LevelStride(size.width) * static_cast<uint32_t>(size.height));
  PutLeU32(&head[46], static_cast<uint32_t>(entries));
  std::memcpy(&head[BMP_HEAD_SIZE], table, static_cast<size_t>(entries) * PALETTE_ENTRY_SIZE);
  return head;
}

// Removes the files of older versions of the picture of `pathKey` (their key differs from
// `base`), and the index of this one before it is rebuilt.
void RemoveOtherVersions(const std::string& folder, const std::string& pathKey,
                         const std::string& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, pathKey.size() + 1, pathKey + "-") != 0) continue;
    if (name.compare(0, base.size(), base) == 0 &&
        (name.size() == base.size() || name[base.size()] == '-' || name[base.size()] == '.'))
      continue;
    std::filesystem::remove(entry.path(), ec);
  }
}

// Source rows read at once: about this many bytes (at least one row).
constexpr size_t READ_BLOCK_BYTES = 4u << 20;

}  // namespace

std::string OverviewCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/vellomap";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/.cache/vellomap";
}

std::vector<OverviewLevel> ValidOverview(const WChar* path, PixelSize* picture) {
  const std::string hostPath = HostPath(path);
  if (hostPath.empty()) return {};
  FileStamp stamp;
  {
    File picture;
    if (!picture.OpenHost(hostPath, OpenMode::ReadExisting)) return {};
    stamp = picture.Stamp();
  }
  if (stamp.size < 0) return {};
  const std::string folder = OverviewCacheFolder();
  const std::string base = PathKey(hostPath) + "-" + VersionKey(stamp);
  std::vector<uint8_t> bytes;
  Index index;
  if (!ReadWholeFile(IndexPath(folder, base), bytes) || !DecodeIndex(bytes, index) ||
      index.hostPath != hostPath || !(index.stamp == stamp))
    return {};
  std::vector<OverviewLevel> levels;
  for (const IndexLevel& level : index.levels) {
    const std::string levelPath = LevelPath(folder, base, level.factor);
    if (!LevelFileWhole(levelPath, level)) return {};
    levels.push_back({level.factor, level.width, level.height, levelPath});
  }
  if (picture) *picture = {index.width, index.height};
  return levels;
}

OverviewResult BuildOverview(const WChar* path, const std::function<bool(double)>& progress) {
  const std::string hostPath = HostPath(path);
  File picture;
  if (hostPath.empty() || !picture.OpenHost(hostPath, OpenMode::ReadExisting))
    return OverviewResult::Failed;
  const FileStamp stamp = picture.Stamp();
  const int64_t fileSize = picture.Size();
  uint8_t head[BMP_HEAD_SIZE] = {};
  const size_t headCount = picture.Read(head, sizeof head);
  BmpLayout layout;
  if (fileSize < 0 ||
      DecodeBmpLayout(head, headCount, static_cast<uint64_t>(fileSize), layout) != BmpRefusal::None)
    return OverviewResult::Failed;
  uint8_t declared[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE] = {};
  const size_t paletteBytes = static_cast<size_t>(layout.colours) * PALETTE_ENTRY_SIZE;
  if (picture.ReadAt(static_cast<int64_t>(layout.paletteOffset), declared, paletteBytes) !=
      paletteBytes)
    return OverviewResult::Failed;
  uint8_t table[MAX_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE];
  const int entries = FillColourTable(declared, layout.colours, layout.bitCount, table);
  if (entries == 0) return OverviewResult::Failed;

  const std::string folder = OverviewCacheFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string pathKey = PathKey(hostPath);
  const std::string base = pathKey + "-" + VersionKey(stamp);

  NearestEntry nearest(table, entries);
  std::vector<std::unique_ptr<LevelWriter>> levels;
  Index index;
  index.stamp = stamp;
  index.width = layout.width;
  index.height = layout.height;
  index.hostPath = hostPath;
  try {
    for (const LevelSize& size : LevelSizes(layout.width, layout.height)) {
      auto level = std::make_unique<LevelWriter>();
      level->size = size;
      level->hostPath = LevelPath(folder, base, size.factor);
      level->stride = LevelStride(size.width);
      level->rowsOffset = LevelRowsOffset(entries);
      level->pending.assign(static_cast<size_t>(size.width) * 2, 0);
      level->row.assign(level->stride, 0);
      const std::vector<uint8_t> levelHead = LevelHead(size, entries, table);
      if (!level->file.Begin(Utf8ToWide(level->hostPath).c_str()) ||
          !level->file.WriteAt(0, levelHead.data(), levelHead.size()))
        return OverviewResult::Failed;
      index.levels.push_back({size.factor, size.width, size.height, LevelFileSize(size, entries)});
      levels.push_back(std::move(level));
    }
  } catch (const std::bad_alloc&) {
    return OverviewResult::Failed;
  }

  // The picture's rows top row first, a block of rows at a time; in a bottom-up file a block
  // of rows from the top lies before the block above it, so each block is one read.
  PyramidWriter writer(levels, nearest, layout.width);
  const int32_t blockRows = static_cast<int32_t>(
      std::clamp<size_t>(READ_BLOCK_BYTES / layout.stride, 1, static_cast<size_t>(layout.height)));
  std::vector<uint8_t> block;
  std::vector<uint8_t> row(static_cast<size_t>(layout.width));
  try {
    block.resize(static_cast<size_t>(blockRows) * layout.stride);
  } catch (const std::bad_alloc&) {
    return OverviewResult::Failed;
  }
  if (!progress(0.0)) return OverviewResult::Cancelled;
  for (int32_t top = 0; top < layout.height; top += blockRows) {
    const int32_t count = std::min(blockRows, layout.height - top);
    const int64_t firstFileRow = layout.topDown ? top : layout.height - top - count;
    const size_t bytes = static_cast<size_t>(count) * layout.stride;
    const int64_t at = static_cast<int64_t>(layout.rowsOffset) +
                       firstFileRow * static_cast<int64_t>(layout.stride);
    if (picture.ReadAt(at, block.data(), bytes) != bytes) return OverviewResult::Failed;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t inBlock = layout.topDown ? i : count - 1 - i;
      const uint8_t* stored = block.data() + static_cast<size_t>(inBlock) * layout.stride;
      const uint8_t* indices = stored;
      if (layout.pixelsPerByte == 2) {
        for (int32_t x = 0; x < layout.width; ++x)
          row[x] = x % 2 == 0 ? stored[x / 2] >> 4 : stored[x / 2] & 0x0F;
        indices = row.data();
      }
      if (!writer.Feed(0, indices)) return OverviewResult::Failed;
    }
    if (!progress(static_cast<double>(top + count) / layout.height))
      return OverviewResult::Cancelled;
  }
  if (!writer.Finish(0)) return OverviewResult::Failed;
  for (const auto& level : levels)
    if (level->nextRow != level->size.height) return OverviewResult::Failed;
  if (!progress(1.0)) return OverviewResult::Cancelled;

  // Every level whole: put in place, the index last, so that an index names only levels that
  // are there.
  RemoveOtherVersions(folder, pathKey, base);
  for (const auto& level : levels)
    if (!level->file.Commit()) return OverviewResult::Failed;
  const std::vector<uint8_t> indexBytes = EncodeIndex(index);
  if (!ReplaceStoreFile(Utf8ToWide(IndexPath(folder, base)).c_str(), indexBytes.data(),
                        indexBytes.size()))
    return OverviewResult::Failed;
  return OverviewResult::Built;
}

bool EnsureOverview(const WChar* path) {
  if (!ValidOverview(path).empty()) return true;
  OverviewResult result = OverviewResult::Cancelled;
  ui().RunWithProgress(OVERVIEW_CAPTION, [&](ProgressReport& report) {
    int shown = -1;
    result = BuildOverview(path, [&](double done) {
      const int percent = static_cast<int>(done * 100);
      if (percent != shown) {
        report.Show(OVERVIEW_BUILDING_TEXT, percent);
        shown = percent;
      }
      return !report.Cancelled();
    });
  });
  if (result == OverviewResult::Failed)
    ShowFileWriteError();
  return result == OverviewResult::Built && !ValidOverview(path).empty();
}

PictureSource PictureSourceFor(const WChar* path, float scale) {
  PictureSource source{path, 1, 0, 0};
  if (!(scale > FARTHEST_FIXED_SCALE)) return source;
  PixelSize picture;
  const std::vector<OverviewLevel> levels = ValidOverview(path, &picture);
  // Without its overview (the picture was written since it was made) a view this far out
  // would need rows of the whole picture: nothing opens instead.
  if (levels.empty()) return {u"", 1, 0, 0};
  const int32_t factor = ReductionForScale(scale, levels.back().factor);
  for (const OverviewLevel& level : levels) {
    if (level.factor == factor)
      return {Utf8ToWide(level.hostPath), factor, picture.width, picture.height};
  }
  return source;
}

Rect ViewStretchTarget(int32_t bitmapWidth, int32_t bitmapHeight, int32_t factor, float scale,
                       int32_t scrollX, int32_t scrollY, int32_t areaWidth, int32_t areaHeight) {
  if (factor <= 1 || !(scale > 0.0f)) return Rect{0, 0, areaWidth, areaHeight};
  // Level pixel 0 of the view is picture pixel scroll - scroll % factor: that far left of
  // and above the window's corner.
  const double perLevelPixel = static_cast<double>(factor) / scale;  // window pixels
  auto edge = [&](int32_t scroll, int32_t pixels) {
    const double start = -static_cast<double>(scroll % factor) / scale;
    return std::pair<int32_t, int32_t>(
        static_cast<int32_t>(std::lround(start)),
        static_cast<int32_t>(std::lround(start + pixels * perLevelPixel)));
  };
  const auto [left, right] = edge(std::max(scrollX, 0), bitmapWidth);
  const auto [top, bottom] = edge(std::max(scrollY, 0), bitmapHeight);
  return Rect{left, top, right, bottom};
}

void ZoomToScale(float scale) {
  if (g.mapLoaded.load() != 1) return;
  if (!(scale > FARTHEST_FIXED_SCALE)) {
    ZoomCommand(scale);
    return;
  }
  // The pick mode ends before the progress box: the user chose to do something else.
  EndPickMode();
  const MapCheckHeldOff heldOff;
  const std::u16string path = OpenPicturePath();
  if (path.empty() || !EnsureOverview(path.c_str())) return;
  ZoomCommand(scale);
}

void WholeMapCommand() {
  if (g.mapLoaded.load() != 1) return;
  const Rect client = ui().GetClientRect();
  const PixelSize area{client.right, client.bottom - g.reservedBottom.load()};
  ZoomToScale(WholeMapScale(OpenPictureSize(), area));
  // A scale between the steps: no step is checked.
  if (ZoomItemForScale(g.mapView.scale.load()) < 0) {
    for (int id : {CMD_ZOOM_25, CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200, CMD_ZOOM_400, CMD_ZOOM_12,
                   CMD_ZOOM_6, CMD_ZOOM_3, CMD_ZOOM_1_5, CMD_ZOOM_0_7})
      if (HasUi() && ui().HasMenuBar()) ui().CheckMenuItem(id, false);
  }
}

}  // namespace vm
