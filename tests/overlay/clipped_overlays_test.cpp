// The overlays drawn through their indexes (the waypoints' grid, the bounds of the track's
// runs, steps on one window pixel and repeated shapes drawn once, the labels' widths kept,
// one batch a drawing) give the very pixels of the plain drawing: every waypoint, point and
// vertex converted and drawn in turn, shape by shape, the labels placed against every label
// placed before. Both draw the same data on a window of their own over a table of views and
// zooms, and every pixel of the two windows is compared: on the headless backend
// (clipped_overlays_test) and, built with VELLOMAP_TEST_QT, on the Qt backend's framebuffer
// and painter (qt_clipped_overlays_test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/nav_locks.h"
#include "core/track_lock.h"
#include "core/view_transform.h"
#include "overlay/overlays.h"
#include "maps/map_render.h"
#include "overlay/primitives.h"
#include "platform/headless/headless_ui.h"
#ifdef VELLOMAP_TEST_QT
#include "platform/qt/qt_ui.h"
#include "tests/qt/qt_test_support.h"
#endif

namespace vm {
namespace {

// ---- the plain drawing ----

constexpr int32_t LABEL_OFFSET = 3, LABEL_HEIGHT = 20, LABEL_MAX_WIDTH = 400;
constexpr int32_t LABEL_MAX_SHIFT = 2 * LABEL_HEIGHT, CROSS_HALF = 6;

std::unique_ptr<DeviceContext> PictureContext() {
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  ClipToPictureArea(*dc);
  return dc;
}

WindowPoint Plain(int32_t x, int32_t y) {
  const float scale = g.mapView.scale.load();
  return {PictureToWindow(x, g.mapView.scrollX.load(), scale),
          PictureToWindow(y, g.mapView.scrollY.load(), scale)};
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Moves the label below each placed label it covers, pass after pass, until it covers none.
bool PlaceAgainstEvery(int32_t x, int32_t y, int32_t width, const std::vector<Rect>& placed,
                       Rect& label) {
  label = Rect{x + LABEL_OFFSET, y + LABEL_OFFSET, x + LABEL_OFFSET + width,
               y + LABEL_OFFSET + LABEL_HEIGHT};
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

void PlainWaypoints() {
  if (g.placingTarget.load() != 0) return;
  const Rect client = ui().GetClientRect();
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  std::unique_ptr<DeviceContext> dc = PictureContext();
  struct Mark {
    WindowPoint at;
    std::u16string name;
  };
  std::vector<Mark> marks;
  for (int32_t i = 0; i < g.waypointCount.load(); ++i) {
    const Waypoint& w = g.waypoints[static_cast<size_t>(i)];
    const WindowPoint p = Plain(w.x, w.y);
    if (p.x < -(LABEL_OFFSET + LABEL_MAX_WIDTH) || p.x > client.right + CROSS_HALF ||
        p.y < -(LABEL_OFFSET + LABEL_HEIGHT + LABEL_MAX_SHIFT) || p.y > bottom + CROSS_HALF)
      continue;
    marks.push_back({p, std::u16string(w.name)});
  }
  for (const Mark& m : marks) {
    DrawLine(m.at.x - CROSS_HALF, m.at.y, m.at.x + CROSS_HALF, m.at.y, *dc, WAYPOINT_CROSS_COLOUR,
             3);
    DrawLine(m.at.x, m.at.y - CROSS_HALF, m.at.x, m.at.y + CROSS_HALF, *dc, WAYPOINT_CROSS_COLOUR,
             3);
  }
  std::vector<Rect> placed;
  for (const Mark& m : marks) {
    if (m.name.empty()) continue;
    const int32_t width = std::clamp(dc->TextWidth(m.name.c_str()), 1, LABEL_MAX_WIDTH);
    Rect label;
    if (!PlaceAgainstEvery(m.at.x, m.at.y, width, placed, label)) continue;
    dc->DrawText(m.name.c_str(),
                 Rect{label.left, label.top, label.left + LABEL_MAX_WIDTH, label.bottom},
                 WAYPOINT_LABEL_TEXT, WAYPOINT_LABEL_BACKGROUND, DeviceContext::TextAlign::Left);
    placed.push_back(label);
  }
}

// Every step converted; a step ending in the window drawn, and of a run ending outside it
// the first.
template <typename PointAt, typename DrawStep>
WindowPoint PlainWalk(int32_t count, PointAt pointAt, DrawStep drawStep) {
  if (count <= 0) return {0, 0};
  const Rect client = ui().GetClientRect();
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  WindowPoint previous = pointAt(0);
  bool skipping = false;
  for (int32_t i = 1; i < count; ++i) {
    const WindowPoint current = pointAt(i);
    const bool visible =
        current.x >= -5 && current.y >= -5 && current.x <= client.right && current.y <= bottom;
    bool draw = true;
    if (visible)
      skipping = false;
    else if (skipping)
      draw = false;
    else
      skipping = true;
    if (draw) drawStep(previous, current, i);
    previous = current;
  }
  return previous;
}

void PlainTrack() {
  std::unique_ptr<DeviceContext> dc = PictureContext();
  const int32_t committed = g.trackCount.load();
  const int32_t highlighted = g.highlightedTrackPoint.load();
  const int32_t count = committed + g.trackPointPending.load();
  auto colour = [&](int32_t i) { return i == highlighted ? TRACK_HIGHLIGHT_COLOUR : TRACK_COLOUR; };
  const WindowPoint last = PlainWalk(
      count,
      [](int32_t i) {
        const PixelPoint& p = g.trackPixels[static_cast<size_t>(i)];
        return Plain(p.x, p.y);
      },
      [&](WindowPoint from, WindowPoint to, int32_t i) {
        DrawLine(from.x, from.y, to.x, to.y, *dc, TRACK_COLOUR, 3);
        DrawCircle(from.x, from.y, 3, *dc, colour(i - 1), 5);
      });
  if (committed != 0 && count > 0) DrawCircle(last.x, last.y, 3, *dc, colour(count - 1), 5);
}

void PlainWay() {
  std::unique_ptr<DeviceContext> dc = PictureContext();
  const int32_t count = g.wayCount.load();
  auto dot = [&](WindowPoint p) {
    DrawCircle(p.x, p.y, 3, *dc, WAY_OUTER_COLOUR, 5);
    DrawCircle(p.x, p.y, 2, *dc, WAY_INNER_COLOUR, 2);
  };
  const WindowPoint last = PlainWalk(
      count,
      [](int32_t i) {
        const WayVertex& v = g.wayVertices[static_cast<size_t>(i)];
        return Plain(v.x, v.y);
      },
      [&](WindowPoint from, WindowPoint to, int32_t) {
        DrawLine(from.x, from.y, to.x, to.y, *dc, WAY_OUTER_COLOUR, 4);
        DrawLine(from.x, from.y, to.x, to.y, *dc, WAY_INNER_COLOUR, 2);
        dot(from);
      });
  if (count > 0) dot(last);
}

// The position's cross, one pixel left of and above its place, and the line from it to the
// target.
void PlainPositionMark(int32_t blinkPhase, int32_t pictureX, int32_t pictureY) {
  std::unique_ptr<DeviceContext> dc = PictureContext();
  const WindowPoint at = Plain(pictureX, pictureY);
  const int32_t x = at.x - 1, y = at.y - 1;
  if (g.targetSet.load() != 0) {
    const WindowPoint target = Plain(g.targetPixel.x.load(), g.targetPixel.y.load());
    DrawLine(x, y, target.x, target.y, *dc, POSITION_TARGET_LINE_COLOUR, 3);
  }
  DrawLine(x - 10, y, x + 10, y, *dc, POSITION_OUTER_COLOUR, 5);
  DrawLine(x, y - 10, x, y + 10, *dc, POSITION_OUTER_COLOUR, 5);
  const Colour inner = blinkPhase != 0 ? POSITION_INNER_BLINK_COLOUR : POSITION_INNER_COLOUR;
  DrawLine(x - 9, y, x + 9, y, *dc, inner, 3);
  DrawLine(x, y - 9, x, y + 9, *dc, inner, 3);
}

// ---- the data ----

// Waypoints spread over the picture with clusters whose labels collide, names empty, short
// and 37 characters long; written under the array's lock, as the store writes them.
void SetWaypoints(std::mt19937& random, int32_t count, int32_t spread) {
  std::uniform_int_distribution<int32_t> at(-spread / 8, spread);
  std::uniform_int_distribution<int32_t> near(-30, 30), length(0, 37), kind(0, 9);
  std::vector<Waypoint> points;
  for (int32_t i = 0; i < count; ++i) {
    Waypoint w;
    if (kind(random) < 3 && !points.empty()) {
      // Beside an earlier one: the labels cover each other.
      const Waypoint& other = points[static_cast<size_t>(i) % points.size()];
      w.x = other.x + near(random) / 3;
      w.y = other.y + near(random) / 3;
    } else {
      w.x = at(random);
      w.y = at(random);
    }
    const int32_t n = kind(random) == 0 ? 0 : length(random);
    for (int32_t k = 0; k < n; ++k) w.name[k] = static_cast<WChar>(u'A' + (i + k) % 26);
    points.push_back(w);
  }
  auto lock = LockWaypointArray();
  g.waypoints = std::move(points);
  g.waypointCount.store(count);
}

// A walk of `count` points: stretches standing still (one pixel many times), slow runs, and
// long jumps across and out of the view; `pending` adds an uncommitted point.
void SetTrack(std::mt19937& random, int32_t count, int32_t spread, int32_t pending,
              int32_t highlighted) {
  std::uniform_int_distribution<int32_t> step(-6, 6), kind(0, 99), far(-spread, 2 * spread);
  std::vector<PixelPoint> points;
  PixelPoint p{spread / 2, spread / 2};
  for (int32_t i = 0; i < count + pending; ++i) {
    const int32_t k = kind(random);
    if (k < 2) {
      p = {far(random), far(random)};
    } else if (k < 40) {
      // Standing still.
    } else {
      p = {p.x + step(random), p.y + step(random)};
    }
    points.push_back(p);
  }
  auto lock = LockTrackArrays();
  g.trackPixels = std::move(points);
  g.trackCount.store(count);
  g.trackPointPending.store(pending);
  g.highlightedTrackPoint.store(highlighted);
}

void SetWay(std::mt19937& random, int32_t count, int32_t spread) {
  std::uniform_int_distribution<int32_t> at(-spread / 2, 2 * spread), small(-3, 3), kind(0, 3);
  std::vector<WayVertex> vertices;
  for (int32_t i = 0; i < count; ++i) {
    WayVertex v;
    if (kind(random) == 0 && !vertices.empty()) {
      v.x = vertices.back().x + small(random);
      v.y = vertices.back().y + small(random);
    } else {
      v.x = at(random);
      v.y = at(random);
    }
    vertices.push_back(v);
  }
  auto lock = LockWayArray();
  g.wayVertices = std::move(vertices);
  g.wayCount.store(count);
}

// ---- the comparison ----

#ifdef VELLOMAP_TEST_QT
// A window of the Qt backend (480 x 640): its framebuffer, drawn with its painter.
class Window {
 public:
  Window() { test::TestApplication(); }
  Ui& ui() { return ui_; }
  void Clear() {
    ui_.GetDC()->FillRect(ui_.GetClientRect(), WHITE);
    image_ = QImage();
  }
  Colour Pixel(int32_t x, int32_t y) {
    if (image_.isNull()) image_ = ui_.FramebufferCopy();
    const QRgb p = image_.pixel(x, y);
    return static_cast<Colour>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
  }

 private:
  QtUi ui_;
  QImage image_;  // what Pixel reads, taken after the drawing
};
#else
// A headless window of 240 x 294.
class Window {
 public:
  Ui& ui() { return ui_; }
  void Clear() {
    ui_.Fill(WHITE);
    ui_.ClearDrawCalls();
  }
  Colour Pixel(int32_t x, int32_t y) { return ui_.Pixel(x, y); }

 private:
  HeadlessUi ui_{240, 294};
};
#endif

class ClippedOverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    g.reservedBottom = 26;  // the menu bar
    g.statusBoxWidth = 80;
    g.statusBoxHeight = 15;
    SetUi(&indexed.ui());
  }
  void TearDown() override {
    SetUi(nullptr);
    ResetSharedState();
  }

  // Draws with `draw` on the indexed window and with `reference` on the plain one, from
  // white, and names the first pixel where they differ (empty when none does).
  template <typename Draw, typename Reference>
  std::string Compare(Draw draw, Reference reference) {
    indexed.Clear();
    plain.Clear();
    SetUi(&plain.ui());
    reference();
    SetUi(&indexed.ui());
    draw();
    const Rect client = indexed.ui().GetClientRect();
    for (int32_t y = 0; y < client.bottom; ++y)
      for (int32_t x = 0; x < client.right; ++x)
        if (indexed.Pixel(x, y) != plain.Pixel(x, y)) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%d, %d): %06x, plainly %06x", x, y,
                        indexed.Pixel(x, y), plain.Pixel(x, y));
          return text;
        }
    return "";
  }

  // Whether anything but white was drawn: a view that shows nothing proves nothing.
  bool Drawn() {
    const Rect client = plain.ui().GetClientRect();
    for (int32_t y = 0; y < client.bottom; ++y)
      for (int32_t x = 0; x < client.right; ++x)
        if (plain.Pixel(x, y) != WHITE) return true;
    return false;
  }

  Window indexed, plain;
};

struct View {
  float scale;
  int32_t scrollX, scrollY;
};

void Show(const View& v) {
  g.mapView.scale.store(v.scale);
  g.mapView.scrollX.store(v.scrollX);
  g.mapView.scrollY.store(v.scrollY);
}

testing::Message Named(const View& v) {
  return testing::Message() << ", scale " << v.scale << ", scroll " << v.scrollX << ", "
                            << v.scrollY;
}

// Zooms from 25 % to 400 % and uneven ones between, with the window over the middle of the
// data, over its edges and beside it.
const View VIEWS[] = {
    {4.0f, 0, 0},        {4.0f, 900, 700},   {4.0f, -700, -900}, {2.0f, 400, 300},
    {2.0f, 1700, 1700},  {1.0f, 0, 0},       {1.0f, 610, 480},   {1.0f, -230, 50},
    {1.0f, 1990, 1990},  {0.5f, 300, 300},   {0.5f, 1000, -20},  {0.25f, 200, 200},
    {0.25f, 1500, 1500}, {2.5f, 333, 111},   {1.7f, -123, 987},  {3.3f, 1234, 17},
    {0.7f, 77, 777},     {1.0f, 5000, 5000},
};

TEST_F(ClippedOverlaysTest, WaypointsAndTheirLabelsAreDrawnAsThePlainDrawingDrawsThem) {
  std::mt19937 random(25);
  // Sparse and crowded: labels pushed below others, left out, and marks at every edge.
  for (const int32_t count : {40, 600, 3000}) {
    SetWaypoints(random, count, 2000);
    int drawn = 0;
    for (const View& v : VIEWS) {
      SCOPED_TRACE(testing::Message() << count << " waypoints" << Named(v));
      Show(v);
      EXPECT_EQ(Compare(DrawWaypoints, PlainWaypoints), "");
      drawn += Drawn() ? 1 : 0;
    }
    std::printf("%d waypoints: %d of the views show some\n", count, drawn);
    EXPECT_GE(drawn, 9);
  }
}

TEST_F(ClippedOverlaysTest, TracksAreDrawnAsThePlainDrawingDrawsThem) {
  std::mt19937 random(86400);
  struct Data {
    int32_t count, pending, highlighted;
  } data[] = {
      {1, 0, 0},   {1, 1, 1},     {2, 0, 1},       {3000, 0, 1500},
      {3000, 1, 3000}, {20000, 0, 19999}, {20000, 1, 7},
  };
  for (const Data& d : data) {
    SetTrack(random, d.count, 1200, d.pending, d.highlighted);
    for (const View& v : VIEWS) {
      SCOPED_TRACE(testing::Message() << d.count << " points" << Named(v));
      Show(v);
      EXPECT_EQ(Compare(DrawTrack, PlainTrack), "");
    }
  }
}

// A track that goes back and forth over the same window pixels, its highlighted point
// before, among and after the repeats: the highlighted dot shows where no later line or dot
// covers it, as in the plain drawing, though the repeated lines and dots are drawn once.
TEST_F(ClippedOverlaysTest, ATrackOverItsOwnPixelsShowsTheHighlightedDotAsThePlainOne) {
  std::vector<PixelPoint> there;
  for (int32_t round = 0; round < 6; ++round)
    for (const PixelPoint p : {PixelPoint{400, 400}, PixelPoint{440, 400}, PixelPoint{441, 402},
                               PixelPoint{440, 440}, PixelPoint{400, 400}})
      there.push_back(p);
  const auto count = static_cast<int32_t>(there.size());
  for (const float scale : {4.0f, 2.0f, 1.0f}) {
    for (const int32_t highlighted : {-1, 0, 1, 2, 3, 7, 12, count / 2, count - 2, count - 1}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", highlighted " << highlighted);
      {
        auto lock = LockTrackArrays();
        g.trackPixels = there;
        g.trackCount.store(count);
        g.trackPointPending.store(0);
        g.highlightedTrackPoint.store(highlighted);
      }
      Show(View{scale, 300, 300});
      EXPECT_EQ(Compare(DrawTrack, PlainTrack), "");
      EXPECT_TRUE(Drawn());
    }
  }
}

TEST_F(ClippedOverlaysTest, WaysAreDrawnAsThePlainDrawingDrawsThem) {
  std::mt19937 random(2);
  for (const int32_t count : {1, 2, 60, 400}) {
    SetWay(random, count, 1500);
    for (const View& v : VIEWS) {
      SCOPED_TRACE(testing::Message() << count << " vertices" << Named(v));
      Show(v);
      EXPECT_EQ(Compare(DrawWay, PlainWay), "");
    }
  }
}

// Over a picture smaller than the window, with the status box and the arrow box cut out:
// the clip is the same for both, and so is every pixel.
TEST_F(ClippedOverlaysTest, ClippedToAPictureSmallerThanTheWindowAndTheBoxes) {
  std::mt19937 random(7);
  SetWaypoints(random, 800, 600);
  SetTrack(random, 5000, 500, 1, 10);
  SetWay(random, 100, 500);
  g.mapCalibrated.store(1);
  g.gpsConnected.store(1);
  g.targetSet.store(1);
  g.drawDirectionArrow.store(1);
  SetShownPictureSize(500, 700);
  for (const View& v : {View{4.0f, 0, 0}, View{2.0f, 100, 100}, View{1.0f, 300, 500}}) {
    SCOPED_TRACE(Named(v));
    Show(v);
    auto all = [](auto way, auto track, auto waypoints) {
      return [=] {
        way();
        track();
        waypoints();
      };
    };
    EXPECT_EQ(Compare(all(DrawWay, DrawTrack, DrawWaypoints),
                      all(PlainWay, PlainTrack, PlainWaypoints)),
              "");
    EXPECT_TRUE(Drawn());
  }
  SetShownPictureSize(0, 0);
}

// The line from the position to the target, both in the window, one or both outside it, and
// one far off the picture (a target projected off it), at every zoom of the table.
TEST_F(ClippedOverlaysTest, TheTargetLineIsDrawnAsThePlainDrawingDrawsIt) {
  g.mapLoaded.store(1);  // no picture is open: only the marks are drawn
  g.centreOnPosition.store(0);
  g.targetSet.store(1);
  // In window pixels of each view: both inside, the target far off, the position outside,
  // both outside with the line across the window, and a step of a pixel.
  const WindowPoint places[][2] = {
      {{50, 60}, {200, 150}},   {{120, 130}, {5000, -3000}}, {{-300, 100}, {200, 200}},
      {{-50, -40}, {300, 320}}, {{100, 100}, {101, 103}},
  };
  int drawn = 0;
  auto check = [&](PixelPoint position, PixelPoint target) {
    g.targetPixel.x.store(target.x);
    g.targetPixel.y.store(target.y);
    EXPECT_EQ(Compare([&] { DrawPositionMark(1, position.x, position.y); },
                      [&] { PlainPositionMark(1, position.x, position.y); }),
              "");
    drawn += Drawn() ? 1 : 0;
  };
  for (const View& v : VIEWS) {
    Show(v);
    const ViewTransform view = ViewTransform::Current();
    for (const auto& place : places) {
      SCOPED_TRACE(testing::Message() << "position " << place[0].x << ", " << place[0].y
                                      << ", target " << place[1].x << ", " << place[1].y
                                      << " in the window" << Named(v));
      check(view.ToPicture(place[0].x, place[0].y), view.ToPicture(place[1].x, place[1].y));
    }
    // Ends at the limits of the picture pixels: the window arithmetic holds them.
    SCOPED_TRACE(testing::Message() << "the ends of the range" << Named(v));
    check(PixelPoint{INT32_MAX, 10}, PixelPoint{10, INT32_MIN});
  }
  EXPECT_GE(drawn, 5 * 18);
}

// The index is made again when the array changes in place: same size, same memory, other
// points (a map change recomputes every pixel so).
TEST_F(ClippedOverlaysTest, AnArrayChangedInPlaceIsDrawnAsItIsNow) {
  g.mapView.scale.store(1.0f);
  {
    auto lock = LockWaypointArray();
    g.waypoints = {Waypoint{50, 50, 0, 0, u"Here"}, Waypoint{5000, 5000, 0, 0, u"Far"}};
    g.waypointCount.store(2);
  }
  {
    auto lock = LockTrackArrays();
    g.trackPixels = {{5000, 5000}, {5010, 5000}, {5020, 5000}};
    g.trackCount.store(3);
  }
  EXPECT_EQ(Compare(DrawWaypoints, PlainWaypoints), "");
  EXPECT_EQ(Compare(DrawTrack, PlainTrack), "");
  const Waypoint* before = g.waypoints.data();
  {
    auto lock = LockWaypointArray();
    g.waypoints[0] = Waypoint{5000, 5000, 0, 0, u"Gone"};
    g.waypoints[1] = Waypoint{120, 90, 0, 0, u"Come into view"};
  }
  {
    auto lock = LockTrackArrays();
    g.trackPixels = {{5000, 5000}, {20, 200}, {200, 20}};
  }
  ASSERT_EQ(g.waypoints.data(), before);
  EXPECT_EQ(Compare(DrawWaypoints, PlainWaypoints), "");
  EXPECT_EQ(indexed.Pixel(120, 90), WAYPOINT_CROSS_COLOUR);
  EXPECT_EQ(indexed.Pixel(50, 50), WHITE);
  EXPECT_EQ(Compare(DrawTrack, PlainTrack), "");
  EXPECT_EQ(indexed.Pixel(110, 110), TRACK_COLOUR);  // on the line from (20, 200) to (200, 20)
}

}  // namespace
}  // namespace vm
