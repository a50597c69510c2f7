#include "overlay/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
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
// Window positions are held within this distance of the window: far beyond any screen, with
// room for the offsets of the marks (a cross, a circle, a label 403 pixels wide) around them,
// so that a position far off the picture never overflows the pixel arithmetic.
constexpr int32_t WINDOW_COORDINATE_LIMIT = 1 << 30;

int32_t LimitWindowCoordinate(int32_t v) {
  return std::clamp(v, -WINDOW_COORDINATE_LIMIT, WINDOW_COORDINATE_LIMIT);
}

float ViewScale() { return g.mapView.scale.load(); }

struct WindowPoint {
  int32_t x, y;
};

WindowPoint PictureToWindowPoint(int32_t x, int32_t y, float scale) {
  return {PictureToWindow(x, g.mapView.scrollX.load(), scale),
          PictureToWindow(y, g.mapView.scrollY.load(), scale)};
}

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

// Where the label of a mark at (x, y), `width` pixels wide, goes among the labels `placed`
// already: its own place, or the first place below a label it would cover; false when it
// would have to move further than LABEL_MAX_SHIFT.
bool PlaceLabel(int32_t x, int32_t y, int32_t width, const std::vector<Rect>& placed,
                Rect& label) {
  label = Rect{x + LABEL_OFFSET, y + LABEL_OFFSET, x + LABEL_OFFSET + width,
               y + LABEL_OFFSET + LABEL_HEIGHT};
  // Each move goes below a label it covers, so it ends after at most one move per label.
  for (bool moved = true; moved;) {
    moved = false;
    for (const Rect& other : placed) {
      if (!Overlap(label, other)) continue;
      label.top = other.bottom;
      label.bottom = other.bottom + LABEL_HEIGHT;
      if (label.top - (y + LABEL_OFFSET) > LABEL_MAX_SHIFT) return false;
      moved = true;
    }
  }
  return true;
}

// Walks a polyline of `count` points (pointAt(i) gives point i in window pixels) and calls
// drawStep(previous, current, i) for each step that is drawn. A step ending at a visible
// point is drawn; of a run of steps ending outside the window only the first (the segment
// leaving it) is drawn, so a long stretch off-screen costs no drawing. Returns the last
// point, which is (0, 0) for an empty polyline.
template <typename PointAt, typename DrawStep>
WindowPoint WalkPolyline(int32_t count, const Rect& client, PointAt pointAt, DrawStep drawStep) {
  if (count <= 0) return {0, 0};
  const int32_t right = client.right;
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  WindowPoint previous = pointAt(0);
  bool skipping = false;
  for (int32_t i = 1; i < count; ++i) {
    const WindowPoint current = pointAt(i);
    const bool visible = current.x >= -VISIBLE_MARGIN && current.y >= -VISIBLE_MARGIN &&
                         current.x <= right && current.y <= bottom;
    bool draw = true;
    if (visible) {
      skipping = false;
    } else if (skipping) {
      draw = false;
    } else {
      skipping = true;
    }
    if (draw) drawStep(previous, current, i);
    previous = current;
  }
  return previous;
}

// Never more points than the array holds, whatever the counters say.
int32_t BoundedCount(int32_t count, size_t available) {
  if (count < 0) return 0;
  return static_cast<size_t>(count) > available ? static_cast<int32_t>(available) : count;
}

}  // namespace

int32_t PictureToWindow(int32_t picture, int32_t scroll, float scale) {
  const float offset = static_cast<float>(static_cast<int64_t>(picture) - scroll);
  return LimitWindowCoordinate(TruncateToInt32(offset * (1.0f / scale)));
}

int32_t PictureToWindowRounded(int32_t picture, int32_t scroll, float scale) {
  const float offset = static_cast<float>(static_cast<int64_t>(picture) - scroll);
  // The half is added and the sum truncated in double: beyond 2^23 a float holds no halves.
  const double rounded = static_cast<double>(offset * (1.0f / scale)) + 0.5;
  if (std::isnan(rounded)) return 0;
  return static_cast<int32_t>(std::trunc(std::clamp(
      rounded, static_cast<double>(-WINDOW_COORDINATE_LIMIT),
      static_cast<double>(WINDOW_COORDINATE_LIMIT))));
}

void DrawTargetMark(int32_t x, int32_t y) {
  if (g.placingTarget.load() != 0) return;
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  DrawLine(x - 10, y, x + 10, y, *dc, TARGET_OUTER_COLOUR, 5);
  DrawLine(x, y - 10, x, y + 10, *dc, TARGET_OUTER_COLOUR, 5);
  DrawLine(x - 9, y, x + 9, y, *dc, TARGET_INNER_COLOUR, 3);
  DrawLine(x, y - 9, x, y + 9, *dc, TARGET_INNER_COLOUR, 3);
}

void DrawCalibrationMark(int32_t x, int32_t y, int number) {
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  DrawCircle(x, y, 14, *dc, CALIBRATION_MARK_COLOUR, 3);
  DrawCircle(x, y, 3, *dc, CALIBRATION_MARK_COLOUR, 2);
  char label[16];
  std::snprintf(label, sizeof label, "%d.", number);
  WChar text[16] = {};
  for (size_t i = 0; label[i] != 0; ++i) text[i] = static_cast<WChar>(label[i]);
  // A fresh context's own background: opaque white.
  dc->DrawText(text, Rect{x + 10, y + 10, x + 30, y + 30}, CALIBRATION_MARK_COLOUR, WHITE,
               DeviceContext::TextAlign::Left);
}

void DrawWaypointMark(int32_t x, int32_t y, const WChar* name) {
  if (g.placingTarget.load() != 0) return;
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  DrawWaypointCross(*dc, x, y);
  if (name != nullptr && name[0] != 0) {
    // One line, cut at 400 pixels.
    DrawWaypointLabel(*dc, name, Rect{x + LABEL_OFFSET, y + LABEL_OFFSET,
                                      x + LABEL_OFFSET + LABEL_MAX_WIDTH,
                                      y + LABEL_OFFSET + LABEL_HEIGHT});
  }
}

void DrawWaypoints() {
  if (g.placingTarget.load() != 0) return;
  const float scale = ViewScale();
  const Rect client = ui().GetClientRect();
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  // The marks are drawn from a copy of those on screen: the user-interface thread may grow or
  // replace the array meanwhile, and waits for the lock only as long as the copy takes.
  struct Mark {
    WindowPoint at;
    WChar name[WAYPOINT_NAME_UNITS];
  };
  std::vector<Mark> marks;
  {
    auto waypointLock = LockWaypointArray();
    const int32_t count = BoundedCount(g.waypointCount.load(), g.waypoints.size());
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      const Waypoint& w = g.waypoints[i];
      const WindowPoint p = PictureToWindowPoint(w.x, w.y, scale);
      // Neither the cross nor a label of such a mark reaches into the map area.
      if (p.x < -(LABEL_OFFSET + LABEL_MAX_WIDTH) || p.x > client.right + CROSS_HALF ||
          p.y < -(LABEL_OFFSET + LABEL_HEIGHT + LABEL_MAX_SHIFT) || p.y > bottom + CROSS_HALF)
        continue;
      Mark& m = marks.emplace_back();
      m.at = p;
      // The name is a fixed buffer: never read past it, even when a record lacks its
      // terminator.
      for (size_t k = 0; k < WAYPOINT_NAME_UNITS; ++k) m.name[k] = w.name[k];
      m.name[WAYPOINT_NAME_UNITS - 1] = 0;
    }
  }
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  // Every cross first, then the labels in index order: a label that would cover one placed
  // before it goes below that one, or is left out, and no label hides another.
  for (const Mark& m : marks) DrawWaypointCross(*dc, m.at.x, m.at.y);
  std::vector<Rect> placed;
  for (const Mark& m : marks) {
    if (m.name[0] == 0) continue;
    const int32_t width = std::clamp(dc->TextWidth(m.name), 1, LABEL_MAX_WIDTH);
    Rect label;
    if (!PlaceLabel(m.at.x, m.at.y, width, placed, label)) continue;
    // The text's own width decides what it covers; it is drawn as every label is, one line
    // cut at 400 pixels.
    DrawWaypointLabel(*dc, m.name,
                      Rect{label.left, label.top, label.left + LABEL_MAX_WIDTH, label.bottom});
    placed.push_back(label);
  }
}

void DrawTrack() {
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  const Rect client = ui().GetClientRect();
  const float scale = ViewScale();
  // The worker may grow the arrays and the user-interface thread free them meanwhile.
  auto trackLock = LockTrackArrays();
  const int32_t committed = g.trackCount.load();
  const int32_t highlighted = g.highlightedTrackPoint.load();
  const int32_t count = BoundedCount(committed + g.trackPointPending.load(), g.trackPixels.size());
  auto dotColour = [highlighted](int32_t index) {
    return index == highlighted ? TRACK_HIGHLIGHT_COLOUR : TRACK_COLOUR;
  };
  const WindowPoint last = WalkPolyline(
      count, client,
      [scale](int32_t i) {
        const PixelPoint& p = g.trackPixels[static_cast<size_t>(i)];
        return PictureToWindowPoint(p.x, p.y, scale);
      },
      [&](WindowPoint from, WindowPoint to, int32_t i) {
        DrawLine(from.x, from.y, to.x, to.y, *dc, TRACK_COLOUR, 3);
        DrawCircle(from.x, from.y, DOT_RADIUS, *dc, dotColour(i - 1), DOT_WIDTH);
      });
  // A track that is only a pending point (recording has just begun) shows nothing.
  if (committed != 0 && count > 0) DrawCircle(last.x, last.y, DOT_RADIUS, *dc, dotColour(count - 1), DOT_WIDTH);
}

void DrawWay() {
  std::unique_ptr<DeviceContext> dc = MapAreaContext();
  const Rect client = ui().GetClientRect();
  const float scale = ViewScale();
  // The line is drawn from a copy of the vertices' pixels: the user-interface thread may
  // grow, shrink or replace the array meanwhile, and waits only as long as the copy takes.
  std::vector<PixelPoint> pixels;
  {
    auto wayLock = LockWayArray();
    const int32_t held = BoundedCount(g.wayCount.load(), g.wayVertices.size());
    pixels.resize(static_cast<size_t>(held));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = {g.wayVertices[i].x, g.wayVertices[i].y};
  }
  const int32_t count = static_cast<int32_t>(pixels.size());
  auto drawDot = [&](WindowPoint p) {
    DrawCircle(p.x, p.y, DOT_RADIUS, *dc, WAY_OUTER_COLOUR, DOT_WIDTH);
    DrawCircle(p.x, p.y, 2, *dc, WAY_INNER_COLOUR, 2);
  };
  const WindowPoint last = WalkPolyline(
      count, client,
      [&pixels, scale](int32_t i) {
        const PixelPoint& v = pixels[static_cast<size_t>(i)];
        return PictureToWindowPoint(v.x, v.y, scale);
      },
      [&](WindowPoint from, WindowPoint to, int32_t) {
        DrawLine(from.x, from.y, to.x, to.y, *dc, WAY_OUTER_COLOUR, 4);
        DrawLine(from.x, from.y, to.x, to.y, *dc, WAY_INNER_COLOUR, 2);
        drawDot(from);
      });
  if (count > 0) drawDot(last);
}

}  // namespace vm
