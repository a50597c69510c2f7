#include "overlay/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/text_helpers.h"
#include "overlay/primitives.h"
#include "core/state.h"
#include "core/nav_locks.h"
#include "core/track_lock.h"

namespace vm {

namespace {

// Radius and pen of the dot on every track point and way vertex.
constexpr int32_t DOT_RADIUS = 3;
constexpr int16_t DOT_WIDTH = 5;
// A point this far beyond the top or left edge still counts as in the window, so that its dot
// is not cut off.
constexpr int32_t VISIBLE_MARGIN = 5;

// A context for the marks: the map area, and within it only the picture.
std::unique_ptr<DeviceContext> MapAreaContext() {
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  ClipToPictureArea(*dc);
  return dc;
}

// A waypoint's label: below and right of its mark, one line of 20 pixels, cut at 400.
constexpr int32_t LABEL_OFFSET = 3;
constexpr int32_t LABEL_HEIGHT = 20;
constexpr int32_t LABEL_MAX_WIDTH = 400;
// A label that would cover another is moved down below it, at most this far from its own
// place; beyond that it is left out and only its mark is drawn.
constexpr int32_t LABEL_MAX_SHIFT = 2 * LABEL_HEIGHT;
// Half the size of a waypoint's cross.
constexpr int32_t CROSS_HALF = 6;

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void DrawWaypointCross(DeviceContext& dc, int32_t x, int32_t y) {
  DrawLine(x - CROSS_HALF, y, x + CROSS_HALF, y, dc, WAYPOINT_CROSS_COLOUR, 3);
  DrawLine(x, y - CROSS_HALF, x, y + CROSS_HALF, dc, WAYPOINT_CROSS_COLOUR, 3);
}

void DrawWaypointLabel(DeviceContext& dc, const WChar* name, const Rect& label) {
  dc.DrawText(name, label, WAYPOINT_LABEL_TEXT, WAYPOINT_LABEL_BACKGROUND,
              DeviceContext::TextAlign::Left);
}

// Never more points than the array holds, whatever the counters say.
int32_t BoundedCount(int32_t count, size_t available) {
  if (count < 0) return 0;
  return static_cast<size_t>(count) > available ? static_cast<int32_t>(available) : count;
}

// ---- the labels placed in one drawing ----

// The labels placed so far, found by the 32-pixel cells of the window they cover. A label
// goes to its own place or, when it would cover placed ones, below them: each move takes it
// below the lowest of those it covers, since every place between is covered by that one, so
// it comes to rest at the first free place under its own, whatever order the placed labels
// are looked at in; a label whose first free place lies more than LABEL_MAX_SHIFT below its
// own is left out.
class LabelSpace {
 public:
  // Labels of marks within the window (right, bottom) and the margins the marks are taken
  // from: left edges from -400, tops from -60, at most 400 pixels right of the window and
  // LABEL_MAX_SHIFT plus a label below it.
  LabelSpace(int32_t right, int32_t bottom)
      : left_(-LABEL_MAX_WIDTH - CELL), top_(-3 * LABEL_HEIGHT - CELL),
        columns_((right + 2 * LABEL_MAX_WIDTH + 3 * CELL) / CELL + 1),
        rows_((bottom + 6 * LABEL_HEIGHT + 3 * CELL) / CELL + 1),
        cells_(static_cast<size_t>(std::max(columns_, 1)) * std::max(rows_, 1)) {}

  // Where the label of a mark at (x, y), `width` pixels wide, goes; false when it is left out.
  bool Place(int32_t x, int32_t y, int32_t width, Rect& label) const {
    label = Rect{x + LABEL_OFFSET, y + LABEL_OFFSET, x + LABEL_OFFSET + width,
                 y + LABEL_OFFSET + LABEL_HEIGHT};
    const int32_t own = label.top;
    for (;;) {
      int32_t below = INT32_MIN;
      ForCells(label, [&](std::vector<uint32_t>& cell) {
        for (uint32_t k : cell)
          if (Overlap(label, placed_[k])) below = std::max(below, placed_[k].bottom);
      });
      if (below == INT32_MIN) return true;
      label.top = below;
      label.bottom = below + LABEL_HEIGHT;
      if (label.top - own > LABEL_MAX_SHIFT) return false;
    }
  }

  void Add(const Rect& label) {
    const auto k = static_cast<uint32_t>(placed_.size());
    placed_.push_back(label);
    ForCells(label, [k](std::vector<uint32_t>& cell) { cell.push_back(k); });
  }

 private:
  static constexpr int32_t CELL = 32;

  template <class Visit>
  void ForCells(const Rect& r, Visit visit) const {
    auto column = [this](int32_t x) {
      return std::clamp((static_cast<int64_t>(x) - left_) / CELL, int64_t{0},
                        static_cast<int64_t>(columns_ - 1));
    };
    auto row = [this](int32_t y) {
      return std::clamp((static_cast<int64_t>(y) - top_) / CELL, int64_t{0},
                        static_cast<int64_t>(rows_ - 1));
    };
    // A label lies within the space; the clamps only keep a stray one in the border cells.
    for (int64_t cy = row(r.top); cy <= row(r.bottom - 1); ++cy)
      for (int64_t cx = column(r.left); cx <= column(r.right - 1); ++cx)
        visit(cells_[static_cast<size_t>(cy * columns_ + cx)]);
  }

  int32_t left_, top_, columns_, rows_;
  mutable std::vector<std::vector<uint32_t>> cells_;
  std::vector<Rect> placed_;
};

// ---- the waypoints' grid ----

// Points found by the 256-pixel cells of the picture they lie in: the entries sorted by cell,
// row by row, so that a rectangle's points are a few runs of the sorted entries.
class PointGrid {
 public:
  template <class PointAt>
  void Build(size_t count, PointAt pointAt) {
    entries_.clear();
    entries_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const PixelPoint p = pointAt(i);
      entries_.push_back({Cell(p.x >> SHIFT, p.y >> SHIFT), static_cast<uint32_t>(i), p});
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.cell != b.cell ? a.cell < b.cell : a.index < b.index;
    });
  }

  // The indexes, in ascending order, of the points from `first` to `last` (edges included).
  void Find(PixelPoint first, PixelPoint last, std::vector<uint32_t>& out) const {
    out.clear();
    auto inside = [&](PixelPoint p) {
      return p.x >= first.x && p.x <= last.x && p.y >= first.y && p.y <= last.y;
    };
    const int64_t rows = (int64_t{last.y >> SHIFT} - (first.y >> SHIFT)) + 1;
    if (rows > static_cast<int64_t>(entries_.size())) {
      // More rows of cells than points: looking at each point is the shorter way.
      for (const Entry& e : entries_)
        if (inside(e.at)) out.push_back(e.index);
    } else {
      for (int32_t cy = first.y >> SHIFT; cy <= (last.y >> SHIFT); ++cy) {
        const uint64_t from = Cell(first.x >> SHIFT, cy), to = Cell(last.x >> SHIFT, cy);
        auto e = std::lower_bound(entries_.begin(), entries_.end(), from,
                                  [](const Entry& a, uint64_t cell) { return a.cell < cell; });
        for (; e != entries_.end() && e->cell <= to; ++e)
          if (inside(e->at)) out.push_back(e->index);
      }
    }
    std::sort(out.begin(), out.end());
  }

 private:
  static constexpr int SHIFT = 8;
  // Cell numbers of 32-bit pixels shifted by 8 lie within +-2^23: row first, then column.
  static uint64_t Cell(int32_t cx, int32_t cy) {
    return (static_cast<uint64_t>(cy + (1 << 23)) << 24) | static_cast<uint64_t>(cx + (1 << 23));
  }
  struct Entry {
    uint64_t cell;
    uint32_t index;
    PixelPoint at;
  };
  std::vector<Entry> entries_;
};

// The array, its length and its generation that something kept between drawings was made
// from.
template <class T>
struct MadeFrom {
  bool made = false;
  uint64_t generation = 0;
  const T* data = nullptr;
  size_t count = 0;

  // True when the array under the lock is not the one it was made from; it is then taken as
  // the one, and the caller makes what it keeps again.
  bool Renew(uint64_t nowGeneration, const T* nowData, size_t nowCount) {
    if (made && generation == nowGeneration && data == nowData && count == nowCount) return false;
    made = true;
    generation = nowGeneration;
    data = nowData;
    count = nowCount;
    return true;
  }
};

// What the waypoint overlay keeps between drawings, for one generation of the array (and one
// backend, whose font gives the widths). Its mutex is taken before the array's lock.
struct WaypointIndex {
  std::mutex mutex;
  MadeFrom<Waypoint> from;
  const Ui* backend = nullptr;
  PointGrid grid;
  std::vector<int32_t> labelWidths;  // -1: not measured yet
  std::vector<uint32_t> found;       // scratch of each drawing
};

WaypointIndex& Waypoints() {
  static WaypointIndex index;
  return index;
}

// ---- polylines ----

// The bounds of each run of CHUNK points of a polyline, in picture pixels: a run whose
// bounds miss the picture rectangle that lands in the window holds no point in the window.
class ChunkBounds {
 public:
  static constexpr size_t CHUNK = 32;
  struct Box {
    PixelPoint min, max;
  };

  template <class PointAt>
  void Build(size_t count, PointAt pointAt) {
    boxes_.clear();
    boxes_.reserve((count + CHUNK - 1) / CHUNK);
    for (size_t start = 0; start < count; start += CHUNK) {
      Box b{pointAt(start), pointAt(start)};
      for (size_t i = start + 1; i < std::min(count, start + CHUNK); ++i) {
        const PixelPoint p = pointAt(i);
        b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
        b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
      }
      boxes_.push_back(b);
    }
  }
  const std::vector<Box>& boxes() const { return boxes_; }

 private:
  std::vector<Box> boxes_;
};

// The lines and dots of the track drawn so far, when they are all of one colour: a pixel
// that any of them covers ends in that colour whatever their order, so one drawn already need
// not be drawn again. Only the highlighted point's dot has a colour of its own; after it the
// shapes count again from none (Restart), since those drawn after it may cover it.
class RepeatedShapes {
 public:
  // True when the line from `a` to `b` was drawn already; it is remembered otherwise.
  bool Line(WindowPoint a, WindowPoint b) { return !lines_.insert({a, b}).second; }
  bool Dot(WindowPoint p) { return !dots_.insert(Key(p)).second; }
  void Restart() {
    lines_.clear();
    dots_.clear();
  }

 private:
  static uint64_t Key(WindowPoint p) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
  }
  struct Segment {
    WindowPoint a, b;
    bool operator==(const Segment&) const = default;
  };
  struct SegmentHash {
    size_t operator()(const Segment& s) const {
      return std::hash<uint64_t>()(Key(s.a) * 0x9E3779B97F4A7C15ull ^ Key(s.b));
    }
  };
  std::unordered_set<Segment, SegmentHash> lines_;
  std::unordered_set<uint64_t> dots_;
};

// What the track overlay keeps between drawings: the bounds of its pixels for one
// generation of the track arrays. Its mutex is taken before the track lock.
struct TrackIndex {
  std::mutex mutex;
  MadeFrom<PixelPoint> from;
  ChunkBounds bounds;
  std::vector<int32_t> steps;  // scratch of each drawing
  RepeatedShapes drawn;        // scratch of each drawing
};

TrackIndex& Track() {
  static TrackIndex index;
  return index;
}

// The steps of a polyline of `count` points (pointAt(i) gives point i in picture pixels) that
// are drawn, and draws them with drawStep(previous, current, i) in order. A step ending at a
// point in the window is drawn, and of a run of steps ending outside it only the first (the
// segment leaving it), the very first step of the line included; so a long stretch
// off-screen costs no drawing, and runs of points whose bounds miss the window are not even
// converted. Below 100 % (more than one picture pixel a window pixel), a step that stays on
// one window pixel is left out when the next step is drawn: that one's line starts on the
// same pixel, and its dot is the same dot, so together they cover all it would draw.
template <typename PointAt, typename DrawStep>
void WalkPolyline(int32_t count, const Rect& client, const ViewTransform& view,
                  const ChunkBounds& bounds, std::vector<int32_t>& steps,
                  PointAt pointAt, DrawStep drawStep) {
  steps.clear();
  if (count < 2) return;
  const WindowPoint topLeft{-VISIBLE_MARGIN, -VISIBLE_MARGIN};
  const WindowPoint bottomRight{client.right, client.bottom - g.reservedBottom.load()};
  auto toWindow = [&](int32_t i) { return view.ToWindow(pointAt(i)); };
  auto visible = [&](WindowPoint p) {
    return p.x >= topLeft.x && p.y >= topLeft.y && p.x <= bottomRight.x && p.y <= bottomRight.y;
  };
  PixelPoint first{}, last{};
  const bool ordered = view.KeepsOrder();
  const bool anyLands = ordered && view.PictureBoundsLandingIn(topLeft, bottomRight, first, last);
  steps.push_back(1);
  const size_t chunk = ChunkBounds::CHUNK;
  for (size_t c = 0; c < bounds.boxes().size(); ++c) {
    if (ordered) {
      const ChunkBounds::Box& b = bounds.boxes()[c];
      if (!anyLands || b.max.x < first.x || b.min.x > last.x || b.max.y < first.y ||
          b.min.y > last.y)
        continue;
    }
    const auto end = static_cast<int32_t>(std::min(static_cast<size_t>(count), (c + 1) * chunk));
    for (auto j = static_cast<int32_t>(c * chunk); j < end; ++j) {
      if (!visible(toWindow(j))) continue;
      // The step to this point and the step from it.
      for (int32_t s = j; s <= j + 1; ++s)
        if (s >= 2 && s < count && s > steps.back()) steps.push_back(s);
    }
  }
  const bool merge = view.scale > 1.0f;
  for (size_t k = 0; k < steps.size(); ++k) {
    const int32_t i = steps[k];
    const WindowPoint from = toWindow(i - 1), to = toWindow(i);
    if (merge && from == to && k + 1 < steps.size() && steps[k + 1] == i + 1) continue;
    drawStep(from, to, i);
  }
}

}  // namespace

void DrawTargetMark(int32_t x, int32_t y) {
  if (g.placingTarget.load() != 0) return;
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  dc->Batch([&] {
    DrawLine(x - 10, y, x + 10, y, *dc, TARGET_OUTER_COLOUR, 5);
    DrawLine(x, y - 10, x, y + 10, *dc, TARGET_OUTER_COLOUR, 5);
    DrawLine(x - 9, y, x + 9, y, *dc, TARGET_INNER_COLOUR, 3);
    DrawLine(x, y - 9, x, y + 9, *dc, TARGET_INNER_COLOUR, 3);
  });
}

void DrawCalibrationMark(int32_t x, int32_t y, int number) {
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  char label[16];
  std::snprintf(label, sizeof label, "%d.", number);
  WChar text[16] = {};
  for (size_t i = 0; label[i] != 0; ++i) text[i] = static_cast<WChar>(label[i]);
  dc->Batch([&] {
    DrawCircle(x, y, 14, *dc, CALIBRATION_MARK_COLOUR, 3);
    DrawCircle(x, y, 3, *dc, CALIBRATION_MARK_COLOUR, 2);
    // A fresh context's own background: opaque white.
    dc->DrawText(text, Rect{x + 10, y + 10, x + 30, y + 30}, CALIBRATION_MARK_COLOUR, WHITE,
                 DeviceContext::TextAlign::Left);
  });
}

void DrawWaypointMark(int32_t x, int32_t y, const WChar* name) {
  if (g.placingTarget.load() != 0) return;
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  dc->Batch([&] {
    DrawWaypointCross(*dc, x, y);
    if (name != nullptr && name[0] != 0) {
      // One line, cut at 400 pixels.
      DrawWaypointLabel(*dc, name, Rect{x + LABEL_OFFSET, y + LABEL_OFFSET,
                                        x + LABEL_OFFSET + LABEL_MAX_WIDTH,
                                        y + LABEL_OFFSET + LABEL_HEIGHT});
    }
  });
}

void DrawWaypoints() {
  if (g.placingTarget.load() != 0) return;
  const ViewTransform view = ViewTransform::Current();
  const Rect client = ui().GetClientRect();
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  // Neither the cross nor a label of a mark outside these reaches into the map area.
  const WindowPoint topLeft{-(LABEL_OFFSET + LABEL_MAX_WIDTH),
                            -(LABEL_OFFSET + LABEL_HEIGHT + LABEL_MAX_SHIFT)};
  const WindowPoint bottomRight{client.right + CROSS_HALF, bottom + CROSS_HALF};
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  // The marks are drawn from a copy of those on screen: the user-interface thread may grow or
  // replace the array meanwhile, and waits for the lock only as long as the copy takes.
  struct Mark {
    WindowPoint at;
    uint32_t index;
    int32_t width;  // of the label
    WChar name[WAYPOINT_NAME_UNITS];
  };
  std::vector<Mark> marks;
  WaypointIndex& index = Waypoints();
  {
    std::lock_guard indexLock(index.mutex);
    {
      auto waypointLock = LockWaypointArrayToRead();
      const auto count =
          static_cast<size_t>(BoundedCount(g.waypointCount.load(), g.waypoints.size()));
      const bool otherBackend = index.backend != &ui();
      if (index.from.Renew(waypointArrayGeneration.load(), g.waypoints.data(), count) ||
          otherBackend) {
        index.grid.Build(count, [](size_t i) {
          return PixelPoint{g.waypoints[i].x, g.waypoints[i].y};
        });
        index.labelWidths.assign(count, -1);
        index.backend = &ui();
      }
      std::vector<uint32_t>& found = index.found;
      PixelPoint first{}, last{};
      if (!view.KeepsOrder()) {
        found.resize(count);
        for (size_t i = 0; i < count; ++i) found[i] = static_cast<uint32_t>(i);
      } else if (view.PictureBoundsLandingIn(topLeft, bottomRight, first, last)) {
        index.grid.Find(first, last, found);
      } else {
        found.clear();
      }
      for (uint32_t i : found) {
        const Waypoint& w = g.waypoints[i];
        const WindowPoint p = view.ToWindow(w.x, w.y);
        if (p.x < topLeft.x || p.x > bottomRight.x || p.y < topLeft.y || p.y > bottomRight.y)
          continue;
        Mark& m = marks.emplace_back();
        m.at = p;
        m.index = i;
        // The name is a fixed buffer: never read past it, even when a record lacks its
        // terminator.
        for (size_t k = 0; k < WAYPOINT_NAME_UNITS; ++k) m.name[k] = w.name[k];
        m.name[WAYPOINT_NAME_UNITS - 1] = 0;
      }
    }
    // The labels' widths, measured once a generation, outside the array's lock. The text's own
    // width decides what a label covers.
    for (Mark& m : marks) {
      if (m.name[0] == 0) continue;
      int32_t& width = index.labelWidths[m.index];
      if (width < 0) width = std::clamp(dc->TextWidth(m.name), 1, LABEL_MAX_WIDTH);
      m.width = width;
    }
  }
  dc->Batch([&] {
    // Every cross first, then the labels in index order: a label that would cover one placed
    // before it goes below that one, or is left out, and no label hides another.
    for (const Mark& m : marks) DrawWaypointCross(*dc, m.at.x, m.at.y);
    LabelSpace labels(client.right, bottom);
    for (const Mark& m : marks) {
      if (m.name[0] == 0) continue;
      Rect label;
      if (!labels.Place(m.at.x, m.at.y, m.width, label)) continue;
      // Drawn as every label is, one line cut at 400 pixels.
      DrawWaypointLabel(*dc, m.name,
                        Rect{label.left, label.top, label.left + LABEL_MAX_WIDTH, label.bottom});
      labels.Add(label);
    }
  });
}

void DrawTrack() {
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  const Rect client = ui().GetClientRect();
  const ViewTransform view = ViewTransform::Current();
  TrackIndex& index = Track();
  std::lock_guard indexLock(index.mutex);
  // The worker may grow the arrays and the user-interface thread free them meanwhile.
  auto trackLock = LockTrackArraysToRead();
  const int32_t committed = g.trackCount.load();
  const int32_t highlighted = g.highlightedTrackPoint.load();
  const int32_t count = BoundedCount(committed + g.trackPointPending.load(), g.trackPixels.size());
  if (index.from.Renew(trackArraysGeneration.load(), g.trackPixels.data(),
                       static_cast<size_t>(count)))
    index.bounds.Build(static_cast<size_t>(count), [](size_t i) { return g.trackPixels[i]; });
  // A track that is only a pending point (recording has just begun) shows nothing.
  const bool lastDot = committed != 0 && count > 0;
  // A day's track crosses the same window pixels again and again (a point a second is a
  // fraction of a pixel at a walk): each line and dot is drawn once (but for the highlighted
  // dot and what comes after it).
  RepeatedShapes& drawn = index.drawn;
  drawn.Restart();
  auto dot = [&](WindowPoint p, int32_t i) {
    if (i == highlighted) {
      DrawCircle(p.x, p.y, DOT_RADIUS, *dc, TRACK_HIGHLIGHT_COLOUR, DOT_WIDTH);
      drawn.Restart();
    } else if (!drawn.Dot(p)) {
      DrawCircle(p.x, p.y, DOT_RADIUS, *dc, TRACK_COLOUR, DOT_WIDTH);
    }
  };
  dc->Batch([&] {
    WalkPolyline(
        count, client, view, index.bounds, index.steps,
        [](int32_t i) { return g.trackPixels[static_cast<size_t>(i)]; },
        [&](WindowPoint from, WindowPoint to, int32_t i) {
          if (!drawn.Line(from, to))
            DrawLine(from.x, from.y, to.x, to.y, *dc, TRACK_COLOUR, 3);
          dot(from, i - 1);
        });
    if (lastDot) dot(view.ToWindow(g.trackPixels[static_cast<size_t>(count - 1)]), count - 1);
  });
  drawn.Restart();
}

void DrawWay() {
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  const Rect client = ui().GetClientRect();
  const ViewTransform view = ViewTransform::Current();
  // The line is drawn from a copy of the vertices' pixels: the user-interface thread may
  // grow, shrink or replace the array meanwhile, and waits only as long as the copy takes.
  std::vector<PixelPoint> pixels;
  {
    auto wayLock = LockWayArrayToRead();
    const int32_t held = BoundedCount(g.wayCount.load(), g.wayVertices.size());
    pixels.resize(static_cast<size_t>(held));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = {g.wayVertices[i].x, g.wayVertices[i].y};
  }
  const auto count = static_cast<int32_t>(pixels.size());
  ChunkBounds bounds;
  bounds.Build(pixels.size(), [&pixels](size_t i) { return pixels[i]; });
  std::vector<int32_t> steps;
  auto drawDot = [&](WindowPoint p) {
    DrawCircle(p.x, p.y, DOT_RADIUS, *dc, WAY_OUTER_COLOUR, DOT_WIDTH);
    DrawCircle(p.x, p.y, 2, *dc, WAY_INNER_COLOUR, 2);
  };
  dc->Batch([&] {
    WalkPolyline(
        count, client, view, bounds, steps,
        [&pixels](int32_t i) { return pixels[static_cast<size_t>(i)]; },
        [&](WindowPoint from, WindowPoint to, int32_t) {
          DrawLine(from.x, from.y, to.x, to.y, *dc, WAY_OUTER_COLOUR, 4);
          DrawLine(from.x, from.y, to.x, to.y, *dc, WAY_INNER_COLOUR, 2);
          drawDot(from);
        });
    if (count > 0) drawDot(view.ToWindow(pixels.back()));
  });
}

}  // namespace vm
