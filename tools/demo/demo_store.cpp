#include "tools/demo/demo_store.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string_view>

#include "core/bytes.h"
#include "core/records.h"
#include "core/session_file.h"
#include "geo/calibration.h"
#include "platform/files.h"
#include "platform/headless/font.h"
#include "platform/wide.h"

namespace vm::demo {
namespace {

// ---- The landscape ----

const std::vector<DemoMap> MAPS = {
    {"region", u"\\demo\\region.map", u"\\demo\\region.bmp", 47.30, 47.00, 8.00, 8.50, 960, 846},
    {"valley", u"\\demo\\valley.map", u"\\demo\\valley.bmp", 47.18, 47.10, 8.15, 8.29, 1000, 839},
    {"town", u"\\demo\\town.map", u"\\demo\\town.bmp", 47.15, 47.13, 8.20, 8.23, 800, 783},
    {"castlerow", u"\\demo\\castlerow.map", u"\\demo\\castlerow.bmp", 47.177, 47.155, 8.250, 8.282,
     800, 808},
};

// DrawMap uses the radius for the built-up disc and draws the dot and the name from the centre.
struct Town {
  const char16_t* name;
  LatLon centre;
  double radius;  // metres of built-up area around the centre
};
// Roads and waypoints repeat some of these centres as plain numbers. Moving a town therefore means
// moving the matching vertices too, such as 47.1400, 8.2150 for Vellburg, which stands in both
// VALLEY_ROAD and SOUTH_ROAD.
const std::vector<Town> TOWNS = {
    {u"Vellburg", {47.1400, 8.2150}, 700},  {u"Alderby", {47.2550, 8.0800}, 450},
    {u"Brookmere", {47.0500, 8.4200}, 450}, {u"Castlerow", {47.1650, 8.2650}, 350},
    {u"Dunmill", {47.1150, 8.1700}, 300},   {u"Eastwick", {47.2300, 8.4000}, 400},
    {u"Fernhall", {47.0400, 8.1100}, 300},  {u"Hollin", {47.1700, 8.2000}, 150},
    {u"Kettleby", {47.2850, 8.3300}, 250},
};

using Line = std::vector<LatLon>;

// The direction of the course matters for the label: DrawMap picks its place by counting points
// from the source.
struct River {
  const char16_t* name;
  Line course;  // from the source downstream
};
// The last point of the Ashbrook is also a vertex of the Vell (47.1330, 8.2350), so the two lines
// meet without a gap.
const std::vector<River> RIVERS = {
    {u"Vell",
     {{47.300, 8.000},
      {47.270, 8.035},
      {47.245, 8.070},
      {47.220, 8.100},
      {47.195, 8.125},
      {47.172, 8.150},
      {47.155, 8.175},
      {47.145, 8.198},
      {47.1385, 8.2120},
      {47.1365, 8.2230},
      {47.1330, 8.2350},
      {47.125, 8.255},
      {47.110, 8.285},
      {47.092, 8.325},
      {47.075, 8.365},
      {47.062, 8.402},
      {47.062, 8.435},
      {47.045, 8.445},
      {47.020, 8.500}}},
    {u"Ashbrook",
     {{47.300, 8.280},
      {47.270, 8.275},
      {47.240, 8.268},
      {47.210, 8.262},
      {47.185, 8.255},
      {47.160, 8.248},
      {47.145, 8.243},
      {47.1330, 8.2350}}},
};

// The valley road, which the simulator's route follows.
const Line VALLEY_ROAD = {
    {47.2550, 8.0800}, {47.2400, 8.0950}, {47.2200, 8.1150}, {47.2050, 8.1300},
    {47.1850, 8.1550}, {47.1650, 8.1850}, {47.1530, 8.1990}, {47.1430, 8.2100},
    {47.1400, 8.2150}, {47.1420, 8.2250}, {47.1480, 8.2400}, {47.1580, 8.2560},
    {47.1650, 8.2650}, {47.1850, 8.3000}, {47.2100, 8.3500}, {47.2300, 8.4000}};
// Drawn as a main road and also written out as the planned way, so a change here moves both
// together. It leaves the valley road at Vellburg's centre and ends at Brookmere's.
const Line SOUTH_ROAD = {{47.1400, 8.2150}, {47.1330, 8.2200}, {47.1200, 8.2450}, {47.1000, 8.2800},
                         {47.0800, 8.3300}, {47.0650, 8.3800}, {47.0500, 8.4200}};
// Copies VALLEY_ROAD and SOUTH_ROAD, so it has to stay below them: constants in one file are
// initialised in the order they are written. The other two roads start or end on a vertex of the
// valley road, which makes the junctions close.
const std::vector<Line> MAIN_ROADS = {
    VALLEY_ROAD,
    SOUTH_ROAD,
    {{47.0400, 8.1100}, {47.0750, 8.1400}, {47.1150, 8.1700}, {47.1300, 8.1900}, {47.1430, 8.2100}},
    {{47.1650, 8.2650}, {47.2000, 8.2850}, {47.2500, 8.3100}, {47.2850, 8.3300}, {47.3000, 8.3400}},
};
// Lanes: on the valley and town maps only.
const std::vector<Line> LANES = {
    {{47.1530, 8.1990}, {47.1700, 8.2000}, {47.1850, 8.1900}},
    {{47.1150, 8.1700}, {47.1050, 8.2000}, {47.1000, 8.2300}},
    {{47.1480, 8.2400}, {47.1300, 8.2600}, {47.1150, 8.2800}},
};
// Vellburg's and Castlerow's streets: on the two detailed maps only.
std::vector<Line> Streets() {
  // Twelve straight streets in two grids. Each runs a little past the outermost street it crosses:
  // the east-west ones in Vellburg span 8.2060 to 8.2240, while the crossing ones lie between
  // 8.2080 and 8.2220.
  std::vector<Line> streets;
  for (double lat : {47.1340, 47.1370, 47.1430, 47.1460})
    streets.push_back({{lat, 8.2060}, {lat, 8.2240}});
  for (double lon : {8.2080, 8.2120, 8.2180, 8.2220})
    streets.push_back({{47.1330, lon}, {47.1470, lon}});
  for (double lat : {47.1625, 47.1675}) streets.push_back({{lat, 8.2590}, {lat, 8.2710}});
  for (double lon : {8.2615, 8.2685}) streets.push_back({{47.1605, lon}, {47.1695, lon}});
  return streets;
}

// Outlines of polygons. The first vertex is not repeated at the end, because FillPolygon joins the
// last one back to it.
const std::vector<Line> WOODS = {
    {{47.280, 8.120}, {47.290, 8.170}, {47.265, 8.200}, {47.240, 8.180}, {47.250, 8.140}},
    {{47.100, 8.050}, {47.120, 8.090}, {47.090, 8.130}, {47.060, 8.100}, {47.070, 8.060}},
    {{47.168, 8.222}, {47.176, 8.238}, {47.170, 8.246}, {47.160, 8.236}},
    {{47.125, 8.160}, {47.130, 8.185}, {47.120, 8.195}, {47.108, 8.178}},
    {{47.1465, 8.2255}, {47.1490, 8.2285}, {47.1470, 8.2298}, {47.1450, 8.2270}},
};

// Brook Mere, the lake the Vell runs through below Brookmere: an ellipse.
Line Lake() {
  // The shore starts at the eastern end (47.0625, 8.4355) and goes round in steps of 15 degrees.
  // The degrees of longitude are stretched more than those of latitude, both because the lake is
  // long and because a degree of longitude is shorter on the ground here. The first point is not
  // repeated; FillPolygon closes the shape.
  Line shore;
  constexpr int POINTS = 24;
  const LatLon centre{47.0625, 8.4185};
  for (int i = 0; i < POINTS; ++i) {
    const double a = 2 * std::numbers::pi * i / POINTS;
    shore.push_back(
        {centre.latitude + 0.0055 * std::sin(a), centre.longitude + 0.017 * std::cos(a)});
  }
  return shore;
}

const std::vector<DemoPlace> WAYPOINTS = {
    {u"Vellburg bridge", {47.1375, 8.2170}}, {u"Alderby church", {47.2560, 8.0815}},
    {u"Castlerow mill", {47.1660, 8.2670}},  {u"Brook Mere", {47.0625, 8.4185}},
    {u"Hollin", {47.1700, 8.2000}},
};

// The towns as places, for the test that finds their dots on the pictures.
const std::vector<DemoPlace> TOWN_PLACES = [] {
  // Computed from TOWNS while the program starts, so it has to stand below that table. The names
  // are pointers to string literals and remain valid.
  std::vector<DemoPlace> places;
  for (const Town& t : TOWNS) places.push_back({t.name, t.centre});
  return places;
}();

// Twenty points: ten vertices of the road (indices 3 to 12), the bend, and nine on the way back.
// Like TOWN_PLACES it is computed at start-up, after VALLEY_ROAD.
const std::vector<LatLon> ROUTE = [] {
  // The valley road from its fourth vertex (north of the valley map) through Vellburg and
  // Castlerow to the bend beyond Castlerow (still on the Castlerow map, 30 % of the way to the
  // road's next vertex), and back.
  std::vector<LatLon> route(VALLEY_ROAD.begin() + 3, VALLEY_ROAD.begin() + 13);
  // Index 12 is Castlerow's centre, so inserting a vertex earlier in VALLEY_ROAD shifts these
  // indices and the range copied above.
  const LatLon castlerow = VALLEY_ROAD[12], next = VALLEY_ROAD[13];
  constexpr double BEYOND = 0.3;
  // Gives 47.1650 + 0.0200 * 0.3 = 47.1710 and 8.2650 + 0.0350 * 0.3 = 8.2755, inside the
  // castlerow map's edges of 47.177 and 8.282.
  route.push_back({castlerow.latitude + (next.latitude - castlerow.latitude) * BEYOND,
                   castlerow.longitude + (next.longitude - castlerow.longitude) * BEYOND});
  // Starts one before the bend, so the turning point is not doubled, and stops at index 1. The
  // first point is left out because the simulator goes from the last point back to the first by
  // itself.
  for (int i = static_cast<int>(route.size()) - 2; i >= 1; --i) route.push_back(route[i]);
  return route;
}();

// ---- Colours: the palette indices of the pictures ----

enum Colour : uint8_t {
  // Zero, and the colour a new Canvas is filled with, so land never has to be drawn.
  LAND,
  GRATICULE,
  GRATICULE_TEXT,
  WATER,
  RIVER,
  ROAD_CASING,
  ROAD,
  LANE,
  LANE_CASING,
  WOOD,
  BUILT_UP,
  INK,
  HALO,
  FRAME,
  RIVER_TEXT,
  PAPER,
  // Not a colour but the number of them; it sizes the palette table and bounds the loop that
  // writes it. New colours go before it.
  COLOUR_COUNT
};
// One row of red, green, blue for each Colour, in the order of the enum; adding or moving a colour
// means doing the same here.
constexpr uint8_t PALETTE_RGB[COLOUR_COUNT][3] = {
    {242, 239, 228}, {160, 165, 205}, {70, 70, 130},   {160, 200, 235},
    {70, 130, 205},  {130, 80, 40},   {250, 200, 90},  {255, 255, 255},
    {150, 150, 150}, {195, 222, 172}, {226, 206, 200}, {30, 30, 30},
    {255, 255, 255}, {80, 80, 80},    {40, 90, 170},   {255, 255, 240},
};

// ---- A palettized picture, top row first, and the little drawing it needs ----

struct Point {
  // Pixels, x to the right and y downwards. Doubles, so that points between two pixels can be
  // stepped through along a line.
  double x = 0, y = 0;
};

// Holds one palette index per pixel. Later drawing simply overwrites earlier drawing, so the order
// of calls decides what lies on top. Shapes may reach past the edges: the parts outside are
// dropped.
class Canvas {
 public:
  // Size() reads width_ and height_, which works because both are declared, and so initialised,
  // before pixels_.
  Canvas(int width, int height) : width_(width), height_(height), pixels_(Size(), LAND) {}

  // The one place that writes a pixel, and its bounds check is what lets Disc, FillPolygon and
  // Text ignore the edges.
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      pixels_[static_cast<size_t>(y) * width_ + x] = c;
  }
  // Right and bottom are exclusive: Box(0, 0, 2, h, c) paints columns 0 and 1. An empty or
  // reversed range paints nothing.
  void Box(int left, int top, int right, int bottom, uint8_t c) {
    for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width_); ++x) Set(x, y, c);
  }
  void Disc(double cx, double cy, double r, uint8_t c) {
    const int top = static_cast<int>(std::floor(cy - r)),
              bottom = static_cast<int>(std::ceil(cy + r));
    const int left = static_cast<int>(std::floor(cx - r)),
              right = static_cast<int>(std::ceil(cx + r));
    // Skips discs wholly off the picture. One that is partly off is still walked in full, with Set
    // dropping what lies outside.
    if (right < 0 || bottom < 0 || left >= width_ || top >= height_) return;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, c);
  }
  // A segment `width` pixels wide with round ends.
  void Segment(Point a, Point b, double width, uint8_t c) {
    // A disc on the line reaches only width / 2 from it, so a margin of the full width cannot cut
    // off anything visible. The test drops a segment only when both ends lie beyond the same edge;
    // this saves stepping along roads far outside a detailed map.
    const double margin = width;
    if ((a.x < -margin && b.x < -margin) || (a.y < -margin && b.y < -margin) ||
        (a.x > width_ + margin && b.x > width_ + margin) ||
        (a.y > height_ + margin && b.y > height_ + margin))
      return;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Discs are set about half a pixel apart, close enough to leave no gaps: 10 pixels of length
    // give 20 steps and 21 discs. The minimum of 1 keeps a segment of zero length from dividing by
    // zero and draws it as a single disc.
    const int steps = std::max(1, static_cast<int>(length * 2));
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      Disc(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, width / 2, c);
    }
  }
  // Neighbouring segments share an end disc, which rounds the corners. Fewer than two points draw
  // nothing.
  void Polyline(const std::vector<Point>& points, double width, uint8_t c) {
    for (size_t i = 1; i < points.size(); ++i) Segment(points[i - 1], points[i], width, c);
  }
  // The inside of a closed polygon (even-odd rule), row by row.
  void FillPolygon(const std::vector<Point>& points, uint8_t c) {
    // Each row is tested along its centre line, y + 0.5. Sorted crossings are taken in pairs, with
    // the inside between the first and second, the third and fourth, and so on.
    for (int y = 0; y < height_; ++y) {
      const double py = y + 0.5;
      std::vector<double> crossings;
      for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        // The remainder makes the last point's neighbour the first one, which closes the outline.
        const Point& q = points[(i + 1) % points.size()];
        // Counts an edge only when its ends fall on different sides, with a point exactly on the
        // row belonging to one side. A vertex on the row is thus not counted twice where the
        // outline passes through, and a horizontal edge is skipped, so the division below never
        // has a zero divisor.
        if ((p.y <= py) != (q.y <= py))
          crossings.push_back(p.x + (py - p.y) / (q.y - p.y) * (q.x - p.x));
      }
      std::sort(crossings.begin(), crossings.end());
      // Paints the pixels whose centres lie between the crossings. From 2.3 to 5.7 the bounds are
      // ceil(1.8) = 2 and ceil(5.2) = 6, so columns 2 to 5 are set, with centres 2.5 to 5.5.
      for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        for (int x = static_cast<int>(std::ceil(crossings[i] - 0.5));
             x < static_cast<int>(std::ceil(crossings[i + 1] - 0.5)); ++x)
          Set(x, y, c);
    }
  }

  // One cell for each character, less one font pixel at the end. Needs a text that is not empty,
  // as an empty one gives a negative width.
  static int TextWidth(std::u16string_view text, int scale) {
    return static_cast<int>(text.size()) * kFontCellWidth * scale - scale;
  }
  static int TextHeight(int scale) { return kGlyphHeight * scale; }
  // Text with its top-left corner at (left, top), each font pixel `scale` pixels square, on
  // a halo one pixel wide so that it reads over roads and rivers.
  void Text(int left, int top, std::u16string_view text, int scale, uint8_t c, uint8_t halo) {
    // The halo of the whole text goes down before any ink. In a single pass, the halo of one
    // letter could cover the edge of the letter before it.
    for (int pass = 0; pass < 2; ++pass) {
      int x = left;
      for (WChar unit : text) {
        const uint8_t* columns = GlyphColumns(unit);
        for (int col = 0; col < kGlyphWidth; ++col)
          for (int row = 0; row < kGlyphHeight; ++row) {
            // Each glyph byte is a column, with bit 0 as the top row.
            if (!(columns[col] >> row & 1)) continue;
            const int px = x + col * scale, py = top + row * scale;
            if (pass == 0)
              Box(px - 1, py - 1, px + scale + 1, py + scale + 1, halo);
            else
              Box(px, py, px + scale, py + scale, c);
          }
        x += kFontCellWidth * scale;
      }
    }
  }

  // An uncompressed 256-colour BMP: the 14-byte file header, the 40-byte information header,
  // 256 palette entries and the rows, bottom row first, each padded to 4 bytes.
  std::vector<uint8_t> Bmp() const {
    // 1078 bytes, the offset of the first pixel row. The palette is written at full size although
    // only 16 entries are used.
    constexpr uint32_t HEAD = 14 + 40 + 256 * 4;
    // Rounds the width up to a multiple of 4: 960 stays 960, and 5 would become 8. The padding
    // bytes keep the zero the buffer was filled with.
    const uint32_t stride = (static_cast<uint32_t>(width_) + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(height_);
    std::vector<uint8_t> file(HEAD + imageSize, 0);
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    PutLeU32(p + 2, HEAD + imageSize);
    PutLeU32(p + 10, HEAD);
    PutLeU32(p + 14, 40);
    PutLeS32(p + 18, width_);
    // A positive height tells readers that the rows run from bottom to top, which the copy at the
    // end has to match.
    PutLeS32(p + 22, height_);
    PutLeU16(p + 26, 1);  // planes
    PutLeU16(p + 28, 8);  // bits per pixel
    PutLeU32(p + 30, 0);  // no compression
    PutLeU32(p + 34, imageSize);
    PutLeS32(p + 38, 3780);  // 96 dots per inch
    PutLeS32(p + 42, 3780);
    PutLeU32(p + 46, 256);
    for (int i = 0; i < COLOUR_COUNT; ++i) {
      // The palette starts after the two headers, at 14 + 40 = 54. BMP stores blue, green, red and
      // a reserved zero byte, so the table's order is turned round. Entries after the last colour
      // stay black.
      uint8_t* entry = p + 54 + 4 * i;
      entry[0] = PALETTE_RGB[i][2];
      entry[1] = PALETTE_RGB[i][1];
      entry[2] = PALETTE_RGB[i][0];
    }
    // Turns the picture over: row 0, the top one, goes to the last place in the file.
    for (int y = 0; y < height_; ++y)
      std::copy_n(&pixels_[static_cast<size_t>(y) * width_], width_,
                  p + HEAD + static_cast<size_t>(height_ - 1 - y) * stride);
    return file;
  }

 private:
  size_t Size() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }

  int width_, height_;
  std::vector<uint8_t> pixels_;
};

// ---- Calibration and placement ----

// The three reference points of a map: pixels well inside the picture, not in a line, with
// the positions an evenly divided (plate carrée) picture of its area shows there.
MapCalibration CalibrationOf(const DemoMap& map) {
  // Fractions of the width and height, one column for each point: top left, top right and bottom
  // centre. The spread triangle keeps the transform well determined.
  const double fx[3] = {0.1, 0.9, 0.5}, fy[3] = {0.1, 0.15, 0.9};
  MapCalibration c;
  for (int i = 0; i < 3; ++i) {
    // The pixel is rounded first and the position worked out from the rounded value, so that the
    // pair belongs together. For the town map the first point is pixel (80, 78), since 0.1 * 783 =
    // 78.3, and its longitude is 8.20 + 0.03 * 80 / 800 = 8.203.
    c.pixelX[i] = static_cast<int32_t>(std::lround(fx[i] * map.width));
    c.pixelY[i] = static_cast<int32_t>(std::lround(fy[i] * map.height));
    c.longitude[i] = static_cast<float>(map.west + (map.east - map.west) * c.pixelX[i] / map.width);
    c.latitude[i] =
        static_cast<float>(map.north - (map.north - map.south) * c.pixelY[i] / map.height);
  }
  return c;
}

// Carries one map's calibration, copied in, so that drawing code works in degrees alone.
class Placer {
 public:
  explicit Placer(const MapCalibration& c) : c_(c) {}
  // The result is a whole pixel held in doubles. Positions outside the picture are passed on as
  // they come, and Canvas clips them.
  Point At(LatLon p) const {
    int32_t x = 0, y = 0;
    PositionToPixel(c_, static_cast<float>(p.longitude), static_cast<float>(p.latitude), x, y);
    return {static_cast<double>(x), static_cast<double>(y)};
  }
  // A line, with points put in between so that long lines follow the transform's curvature.
  std::vector<Point> Along(const Line& line) const {
    // Each stretch is cut into four, so n vertices give 4 * (n - 1) + 1 points: the 7 of
    // SOUTH_ROAD become 25. The closing side of a polygon gets no points in between.
    std::vector<Point> points;
    for (size_t i = 0; i < line.size(); ++i) {
      if (i > 0) {
        constexpr int SPLIT = 4;
        for (int k = 1; k < SPLIT; ++k) {
          const double t = static_cast<double>(k) / SPLIT;
          points.push_back(
              At({line[i - 1].latitude + (line[i].latitude - line[i - 1].latitude) * t,
                  line[i - 1].longitude + (line[i].longitude - line[i - 1].longitude) * t}));
        }
      }
      points.push_back(At(line[i]));
    }
    return points;
  }

 private:
  MapCalibration c_;
};

// "47°05'" or, with seconds, "8°12'30"" for a value in degrees.
std::u16string AngleText(double degrees, bool withSeconds) {
  // Rounding to whole seconds before splitting avoids a text such as 47°04' for a 47°05' line
  // whose sum came out a hair low: 47.08333 * 3600 rounds to 169500, which is 47, 5 and 0. Needs a
  // value of zero or more.
  const long seconds = std::lround(degrees * 3600);
  char text[32];
  if (withSeconds)
    std::snprintf(text, sizeof text, "%ld\xB0%02ld'%02ld\"", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  else
    std::snprintf(text, sizeof text, "%ld\xB0%02ld'", seconds / 3600, seconds / 60 % 60);
  std::u16string out;
  // The degree sign is the byte B0, negative where char is signed. Going through unsigned char
  // makes it U+00B0.
  for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// Pixels per kilometre of a map, from its own calibration.
double PixelsPerKm(const MapCalibration& c) { return CalibrationScale(c) * 1000.0; }

// Paints from the bottom up: woods and towns, graticule, water, lanes and streets, main roads,
// then names, edge labels, title box and frame. Moving a step changes what covers what.
Canvas DrawMap(const DemoMap& map, const MapCalibration& calibration) {
  Canvas canvas(map.width, map.height);
  const Placer place(calibration);
  const double scale = PixelsPerKm(calibration);  // pixels per km
  // The region map has about 25 pixels per km, the valley map over 90, and the two detailed maps
  // well over 300. `town` therefore also holds for castlerow, and it implies `detailed`.
  const bool detailed = scale > 50, town = scale > 200;

  for (const Line& wood : WOODS) canvas.FillPolygon(place.Along(wood), WOOD);
  for (const Town& t : TOWNS) {
    const Point c = place.At(t.centre);
    // At least 3 pixels, so that a village still shows on the coarse map. Hollin's 150 m would be
    // about 4 pixels there.
    canvas.Disc(c.x, c.y, std::max(3.0, t.radius / 1000 * scale), BUILT_UP);
  }

  // The graticule: lines every 5' on the region map, every 1' on the valley map and every
  // 30" on the two detailed maps.
  const double step = town ? 30.0 / 3600 : detailed ? 1.0 / 60 : 5.0 / 60;
  std::vector<double> meridians, parallels;
  // Starts at the first multiple of the step not west of the edge. For the region map that is 96 *
  // 5' = 8.0, and the lines run to 8.5, seven in all. The small tolerance keeps a line that falls
  // on an edge when the division or the repeated adding is off in its last digits.
  for (double lon = std::ceil(map.west / step - 1e-9) * step; lon <= map.east + 1e-9; lon += step)
    meridians.push_back(lon);
  for (double lat = std::ceil(map.south / step - 1e-9) * step; lat <= map.north + 1e-9; lat += step)
    parallels.push_back(lat);
  const double margin = 0.05;  // lines run a little past the picture's area
  for (double lon : meridians)
    canvas.Polyline(place.Along({{map.north + margin, lon}, {map.south - margin, lon}}), 1,
                    GRATICULE);
  for (double lat : parallels)
    canvas.Polyline(place.Along({{lat, map.west - margin}, {lat, map.east + margin}}), 1,
                    GRATICULE);

  const double riverWidth = town ? 9 : detailed ? 5 : 3;
  for (const River& r : RIVERS) canvas.Polyline(place.Along(r.course), riverWidth, RIVER);
  // After the rivers, so that the lake covers the part of the Vell that runs through it.
  canvas.FillPolygon(place.Along(Lake()), WATER);

  if (detailed) {
    const double laneWidth = town ? 6 : 4;
    // The wider casings of all lanes come before any filling; otherwise the casing of a later lane
    // would draw a bar across an earlier one at a crossing. Streets and main roads are done the
    // same way.
    for (const Line& lane : LANES) canvas.Polyline(place.Along(lane), laneWidth + 2, LANE_CASING);
    for (const Line& lane : LANES) canvas.Polyline(place.Along(lane), laneWidth, LANE);
  }
  if (town) {
    for (const Line& s : Streets()) canvas.Polyline(place.Along(s), 7, LANE_CASING);
    for (const Line& s : Streets()) canvas.Polyline(place.Along(s), 5, LANE);
  }
  const double roadWidth = town ? 12 : detailed ? 7 : 4;
  for (const Line& road : MAIN_ROADS)
    canvas.Polyline(place.Along(road), roadWidth + 2, ROAD_CASING);
  for (const Line& road : MAIN_ROADS) canvas.Polyline(place.Along(road), roadWidth, ROAD);

  // Place names: a dot and the name beside it.
  const int nameScale = town ? 3 : 2;
  for (const Town& t : TOWNS) {
    const Point c = place.At(t.centre);
    canvas.Disc(c.x, c.y, town ? 6 : 3, INK);
    // Above and to the right of the dot, clear of it by 2 pixels plus the text's height.
    canvas.Text(static_cast<int>(c.x) + 8,
                static_cast<int>(c.y) - Canvas::TextHeight(nameScale) - 2, t.name, nameScale, INK,
                HALO);
  }
  for (const River& r : RIVERS) {
    // The name beside the middle of the part of its course that lies on the picture.
    std::vector<Point> shown;
    // The wider limits on the right and at the bottom leave room for the name, which is drawn to
    // the right of and below its point.
    for (const Point& p : place.Along(r.course))
      if (p.x > 40 && p.y > 40 && p.x < map.width - 120 && p.y < map.height - 60)
        shown.push_back(p);
    if (shown.empty()) continue;
    // A third of the way through the kept points, counted from upstream: of 12 it takes index 4.
    // The list is not empty here, so the index is valid.
    const Point p = shown[shown.size() / 3];
    canvas.Text(static_cast<int>(p.x) + 6, static_cast<int>(p.y) + 6, r.name, town ? 2 : 1,
                RIVER_TEXT, HALO);
  }

  // Degrees and minutes along the top and the left edge.
  for (double lon : meridians) {
    // Seconds appear only on the detailed maps, whose lines can fall on half minutes; elsewhere
    // the steps are whole minutes.
    const std::u16string text = AngleText(lon, town);
    const Point p = place.At({map.north, lon});
    canvas.Text(static_cast<int>(p.x) + 3, 3, text, 1, GRATICULE_TEXT, HALO);
  }
  for (double lat : parallels) {
    const std::u16string text = AngleText(lat, town);
    const Point p = place.At({lat, map.west});
    canvas.Text(3, static_cast<int>(p.y) - Canvas::TextHeight(1) - 3, text, 1, GRATICULE_TEXT,
                HALO);
  }

  // The title and a scale bar in a box at the bottom left.
  const double barKm = town ? 0.2 : detailed ? 1.0 : 5.0;
  // The length follows from the calibration, so the bar stays true if a map's area or size is
  // changed.
  const int barPixels = static_cast<int>(std::lround(barKm * scale));
  char title[64];
  std::snprintf(title, sizeof title, "Vell valley - %s map", map.name);
  std::u16string titleText(title, title + std::char_traits<char>::length(title));
  char bar[16];
  if (barKm < 1)
    std::snprintf(bar, sizeof bar, "%d m", static_cast<int>(std::lround(barKm * 1000)));
  else
    std::snprintf(bar, sizeof bar, "%d km", static_cast<int>(barKm));
  std::u16string barText(bar, bar + std::char_traits<char>::length(bar));
  // The wider of the title and the bar with its label, plus 8 pixels of space on either side. The
  // other 8 is the gap between the bar and its label.
  const int boxWidth =
      std::max(Canvas::TextWidth(titleText, 2), barPixels + Canvas::TextWidth(barText, 1) + 8) + 16;
  const int boxHeight = 50;
  const int boxTop = map.height - boxHeight - 10;
  // One pixel larger on each side than the paper drawn next, which leaves a thin border.
  canvas.Box(9, boxTop - 1, 11 + boxWidth, boxTop + boxHeight + 1, FRAME);
  canvas.Box(10, boxTop, 10 + boxWidth, boxTop + boxHeight, PAPER);
  canvas.Text(18, boxTop + 8, titleText, 2, INK, PAPER);
  const int barTop = boxTop + 32;
  canvas.Box(18, barTop, 18 + barPixels, barTop + 6, INK);
  // Hollows out the right half, so that the middle of the bar can be read as well. With 100 pixels
  // the ink covers columns 18 to 117 and the paper 68 to 116.
  canvas.Box(18 + barPixels / 2, barTop + 1, 18 + barPixels - 1, barTop + 5, PAPER);
  canvas.Text(26 + barPixels, barTop - 1, barText, 1, INK, PAPER);

  // A frame round the picture.
  canvas.Box(0, 0, map.width, 2, FRAME);
  canvas.Box(0, map.height - 2, map.width, map.height, FRAME);
  canvas.Box(0, 0, 2, map.height, FRAME);
  canvas.Box(map.width - 2, 0, map.width, map.height, FRAME);
  return canvas;
}

// ---- Files ----

class Writer {
 public:
  explicit Writer(std::string root) : root_(std::move(root)) {}

  // Writes a file at its store path ("\demo\x.map") below the root.
  bool Write(std::u16string_view storePath, const std::vector<uint8_t>& bytes, std::string& error) {
    // The root comes without a slash at its end, which WriteDemoStore sees to.
    std::string host = root_ + "/";
    // Drops the leading backslash and turns the others into slashes. Needs a path that is not
    // empty and has only ASCII characters, since each unit is cut to one char.
    for (WChar unit : storePath.substr(1)) host += unit == u'\\' ? '/' : static_cast<char>(unit);
    std::error_code ec;
    // The error code is not looked at: if the directory could not be made, the write below is what
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    const std::u16string wide = Utf8ToWide(host);
    if (!ReplaceStoreFile(wide.c_str(), bytes.data(), bytes.size())) {
      error = "cannot write " + host;
      return false;
    }
    return true;
  }

 private:
  std::string root_;
};

}  // namespace

// These functions return references to the constants above, valid for the life of the program. The
// vectors are filled during start-up, so another file's static initialiser cannot count on them.
const std::vector<DemoMap>& DemoMaps() { return MAPS; }
const std::vector<DemoPlace>& DemoWaypoints() { return WAYPOINTS; }
const std::vector<LatLon>& DemoWay() { return SOUTH_ROAD; }
const std::vector<LatLon>& DemoRoute() { return ROUTE; }
const std::vector<DemoPlace>& DemoTowns() { return TOWN_PLACES; }

std::string DemoRouteText() {
  std::string text;
  // The separator goes before each point but the first, so none is left at the end:
  // "47.20500,8.13000;47.18500,8.15500;...". Five decimals are about a metre.
  for (const LatLon& p : ROUTE) {
    char point[48];
    std::snprintf(point, sizeof point, "%s%.5f,%.5f", text.empty() ? "" : ";", p.latitude,
                  p.longitude);
    text += point;
  }
  return text;
}

bool WriteDemoStore(const std::string& root, std::string& error) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(root, ec);
  if (ec || (!std::filesystem::create_directories(absolute, ec) && ec)) {
    error = "cannot create " + root;
    return false;
  }
  std::string rootText = absolute.lexically_normal().string();
  while (rootText.size() > 1 && rootText.back() == '/') rootText.pop_back();
  Writer out(rootText);

  std::vector<uint8_t> catalogue;
  for (const DemoMap& map : MAPS) {
    const MapCalibration calibration = CalibrationOf(map);
    if (!out.Write(map.bmpPath, DrawMap(map, calibration).Bmp(), error)) return false;
    MapDefinition definition;
    definition.calibration = calibration;
    WideCopy(definition.mapFilePath, PATH_UNITS, map.mapPath);
    WideCopy(definition.bitmapPath, PATH_UNITS, map.bmpPath);
    definition.bitmapWidth = map.width;
    definition.bitmapHeight = map.height;
    std::vector<uint8_t> record(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(definition, record.data());
    if (!out.Write(map.mapPath, record, error)) return false;
    MapEntry entry;
    WideCopy(entry.path, MAP_ENTRY_UNITS, map.mapPath);
    catalogue.resize(catalogue.size() + MAP_ENTRY_SIZE);
    EncodeMapEntry(entry, catalogue.data() + catalogue.size() - MAP_ENTRY_SIZE);
  }
  if (!out.Write(u"\\Maps.dat", catalogue, error)) return false;

  // The waypoints carry their pixels on the region map, the one the demo opens first.
  const Placer onRegion(CalibrationOf(MAPS.front()));
  std::vector<uint8_t> waypoints;
  for (const DemoPlace& place : WAYPOINTS) {
    Waypoint w;
    const Point p = onRegion.At(place.position);
    w.x = static_cast<int32_t>(p.x);
    w.y = static_cast<int32_t>(p.y);
    w.latitude = static_cast<float>(place.position.latitude);
    w.longitude = static_cast<float>(place.position.longitude);
    WideCopy(w.name, WAYPOINT_NAME_UNITS, place.name);
    waypoints.resize(waypoints.size() + WAYPOINT_SIZE);
    EncodeWaypoint(w, waypoints.data() + waypoints.size() - WAYPOINT_SIZE);
  }
  if (!out.Write(u"\\waypoints.dat", waypoints, error)) return false;

  // A .way file: latitude and longitude of each vertex, float32 little-endian.
  std::vector<uint8_t> way(SOUTH_ROAD.size() * 8);
  for (size_t i = 0; i < SOUTH_ROAD.size(); ++i) {
    PutLeF32(&way[i * 8], static_cast<float>(SOUTH_ROAD[i].latitude));
    PutLeF32(&way[i * 8 + 4], static_cast<float>(SOUTH_ROAD[i].longitude));
  }
  if (!out.Write(DEMO_WAY_PATH, way, error)) return false;

  // COM1, NMEA 0183 at 4800 bit/s (the simulator's speed), $GPRMC.
  GpsSettings gps;
  gps.port = 0;
  gps.protocol = 1;
  gps.baudRate = 2;
  gps.sentence = 0;
  std::vector<uint8_t> gpsBytes(GPS_SETTINGS_SIZE);
  EncodeGpsSettings(gps, gpsBytes.data());
  if (!out.Write(u"\\Gps.set", gpsBytes, error)) return false;

  // The voice every 30 seconds, the best map on, metres, a track point every 5 fixes, the
  // playback's middle speed.
  const UserSettings user(1, 1, 0, 0, 1);
  std::vector<uint8_t> userBytes(USER_SETTINGS_SIZE);
  EncodeUserSettings(user, userBytes.data());
  if (!out.Write(u"\\SetupG.set", userBytes, error)) return false;

  // The start: the region map, following the receiver, with the target set on the mill at
  // Castlerow, ahead on the route, so that its distance shows and is spoken from the start.
  Session session;
  session.mapPath = MAPS.front().mapPath;
  session.targetSet = true;
  const DemoPlace& target = WAYPOINTS[DEMO_TARGET_WAYPOINT];
  session.targetLatitude = static_cast<float>(target.position.latitude);
  session.targetLongitude = static_cast<float>(target.position.longitude);
  return out.Write(SESSION_FILE, EncodeSession(session), error);
}

}  // namespace vm::demo
