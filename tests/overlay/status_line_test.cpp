#include "overlay/status_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "overlay/primitives.h"
#include "tests/overlay/overlay_fixture.h"

namespace vm {
namespace {

using test::MAP_BOTTOM;
using test::OverlayTest;
using test::WINDOW_WIDTH;

// The units are positions in the conversion table, 0 to 2, so the out-of-range tests below step
// just past these two ends with -1 and 3.
constexpr int32_t UNIT_METRES = 0;
constexpr int32_t UNIT_MILES = 1;
constexpr int32_t UNIT_NAUTICAL = 2;
// GARMIN gives a status line with the distance alone; the expected texts for NMEA and TRIPMATE put
// the speed in front of it.
constexpr int32_t GARMIN = 0;
constexpr int32_t NMEA = 1;
constexpr int32_t TRIPMATE = 2;

// ---- ConvertDistance ----

struct ConversionCase {
  int32_t unit;
  float metres;
  float expected;  // the double product rounded once to float
};

// 1852 m and 16093.44 m in miles differ in the last bit when multiplied in float
// (1150.77954, 10000.001): these rows catch a float multiplication.
const ConversionCase kConversions[] = {
    {UNIT_METRES, 1234.4f, 1234.4f},         {UNIT_METRES, 0.1f, 0.1f},
    {UNIT_MILES, 1000.0f, 621.371216f},      {UNIT_MILES, 1852.0f, 1150.77942f},
    {UNIT_MILES, 16093.44f, 10000.0f},       {UNIT_MILES, 0.1f, 0.0621371195f},
    {UNIT_NAUTICAL, 1000.0f, 539.956787f},   {UNIT_NAUTICAL, 1852.0f, 1000.0f},
    {UNIT_NAUTICAL, 123456.7f, 66661.2891f}, {UNIT_NAUTICAL, 500.0f, 269.978394f},
};

// The result is in thousandths of a mile or nautical mile: 1852 m becomes 1000 for UNIT_NAUTICAL,
// which the status line shows as 1.00 n.mil. The function both returns the value and overwrites
// its argument, so the two are compared separately. The comparison is exact, since a tolerance
// would hide the last-bit difference that the table is there to catch.
TEST(ConvertDistanceTest, MultipliesInDoubleAndStoresTheFloatBack) {
  for (const ConversionCase& c : kConversions) {
    ResetSharedState();
    g.userSettings.unit = c.unit;
    float distance = c.metres;
    const float returned = ConvertDistance(&distance);
    EXPECT_EQ(returned, c.expected) << "unit " << c.unit << ", " << c.metres << " m";
    EXPECT_EQ(distance, c.expected) << "unit " << c.unit << ", " << c.metres << " m";
  }
  // g outlives the test, so the last row's unit has to be cleared for whatever test runs next.
  ResetSharedState();
}

// A damaged settings file or a combo box without a selection leaves any number in the unit:
// the conversion takes the nearest unit in the table instead of reading past it.
TEST(ConvertDistanceTest, UnitOutOfRangeIsHeldWithinTheTable) {
  // Negative units end at the first entry, where 1000 m stays 1000, and units above 2 at the last,
  // which gives 539.956787. The two INT32 limits cover the extremes as well as the direct
  // neighbours of the table.
  const struct {
    int32_t unit;
    float expected;
  } cases[] = {{-1, 1000.0f}, {INT32_MIN, 1000.0f}, {3, 539.956787f}, {INT32_MAX, 539.956787f}};
  for (const auto& c : cases) {
    ResetSharedState();
    g.userSettings.unit = c.unit;
    float distance = 1000.0f;
    EXPECT_EQ(ConvertDistance(&distance), c.expected) << "unit " << c.unit;
  }
  ResetSharedState();
}

// ---- DrawStatusLine ----

class StatusLineTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    // Without a target DrawStatusLine draws nothing, so the tests here start with one set.
    g.targetSet = 1;
  }
  void Configure(int32_t unit, int32_t protocol, float knots) {
    g.userSettings.unit = unit;
    g.gpsSettings.protocol = protocol;
    g.gpsFix.speed = knots;
    // The box has to be wider when the text carries a speed: 80 pixels for GARMIN, 120 for the
    // other two protocols. The box test relies on these same two widths.
    g.statusBoxWidth = protocol == GARMIN ? 80 : 120;
  }
  // The texts drawn, in order.
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> out;
    for (const DrawCall& c : Calls(DrawCall::Kind::DrawText)) out.push_back(c.text);
    return out;
  }
};

struct TextCase {
  int32_t unit;
  int32_t protocol;
  // Speed over ground in knots. The GARMIN rows leave it at 0 because their text has no speed
  // part.
  float knots;
  float metres;
  const char16_t* text;
};

// Leading blanks belong to the expected text, as numbers are padded to a fixed width. Speeds in
// km/h and mph are rounded: 10 knots / 0.54 = 18.52 gives 19, and 30 knots / 0.87 = 34.48 gives
// 34, where a factor of 1.1508 would give 35. Knots are cut off instead, so 5.9 shows as 5.
const TextCase kTexts[] = {
    // Metres below 1000 (after rounding), kilometres with two decimals from there on.
    {UNIT_METRES, GARMIN, 0.0f, 5.0f, u"  5 m"},
    {UNIT_METRES, GARMIN, 0.0f, 999.4f, u"999 m"},
    {UNIT_METRES, GARMIN, 0.0f, 999.5f, u"1.00 km"},
    {UNIT_METRES, GARMIN, 0.0f, 1234.4f, u"1.23 km"},
    {UNIT_METRES, GARMIN, 0.0f, 1995.0f, u"2.00 km"},  // the rounding carries into the km
    {UNIT_METRES, GARMIN, 0.0f, 1994.0f, u"1.99 km"},
    {UNIT_METRES, GARMIN, 0.0f, 20000000.0f, u"20000.00 km"},
    {UNIT_METRES, NMEA, 10.0f, 850.4f, u" 19 kmph   850 m"},
    {UNIT_METRES, NMEA, 0.0f, 1500.0f, u"  0 kmph   1.50 km"},
    {UNIT_METRES, TRIPMATE, 100.0f, 420.0f, u"185 kmph   420 m"},  // 1/0.54, not 1.852
    {UNIT_METRES, NMEA, 0.27f, 12.0f, u"  1 kmph    12 m"},        // 0.5 km/h rounds up
    // Miles and nautical miles always with two decimals, also below one.
    {UNIT_MILES, GARMIN, 0.0f, 1000.0f, u"0.62 mile"},
    {UNIT_MILES, GARMIN, 0.0f, 3.0f, u"0.00 mile"},
    {UNIT_MILES, NMEA, 10.0f, 16093.44f, u" 11 mph   10.00 mile"},  // 1/0.87, not 1.1508
    {UNIT_MILES, NMEA, 30.0f, 1852.0f, u" 34 mph   1.15 mile"},
    {UNIT_NAUTICAL, GARMIN, 0.0f, 500.0f, u"0.27 n.mil"},
    {UNIT_NAUTICAL, NMEA, 5.9f, 1852.0f, u"  5 knots 1.00 n.mil"},  // knots truncated
    {UNIT_NAUTICAL, TRIPMATE, 12.99f, 18520.0f, u" 12 knots 10.00 n.mil"},
};

TEST_F(StatusLineTest, TextForEachUnitAndDistanceRange) {
  for (const TextCase& c : kTexts) {
    hui.ClearDrawCalls();
    Configure(c.unit, c.protocol, c.knots);
    DrawStatusLine(c.metres);
    // Comparing whole vectors also checks that one call draws exactly one text.
    EXPECT_EQ(Texts(), std::vector<std::u16string>{c.text})
        << "unit " << c.unit << ", protocol " << c.protocol << ", " << c.knots << " kn, "
        << c.metres << " m";
  }
}

// The unit's label has to follow the same limits as its factor: 1234.4 m with unit 3 is about
// 666.5 thousandths of a nautical mile, shown as 0.67 n.mil, while unit -1 falls back to metres
// and shows 1.23 km.
TEST_F(StatusLineTest, UnitOutOfRangeShowsTheNearestUnit) {
  const struct {
    int32_t unit;
    const char16_t* text;
  } cases[] = {{-1, u"1.23 km"}, {3, u"0.67 n.mil"}, {1000, u"0.67 n.mil"}};
  for (const auto& c : cases) {
    hui.ClearDrawCalls();
    Configure(c.unit, GARMIN, 0.0f);
    DrawStatusLine(1234.4f);
    EXPECT_EQ(Texts(), std::vector<std::u16string>{c.text}) << "unit " << c.unit;
  }
}

TEST_F(StatusLineTest, BoxAtTheBottomLeftOfTheMapArea) {
  for (int32_t width : {80, 120}) {
    // Grey differs from both the white and the black that the box uses, so a pixel that is still
    // grey was not drawn on.
    hui.Fill(0x808080);
    hui.ClearDrawCalls();
    Configure(UNIT_METRES, width == 80 ? GARMIN : NMEA, 3.0f);
    DrawStatusLine(1234.4f);

    const std::vector<DrawCall> fills = Calls(DrawCall::Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    // The fill is not the text rectangle: it starts one row lower, leaving the top edge's row out,
    // and its right side is one further, at 81 or 121, to take in the column of the right edge.
    EXPECT_EQ(fills[0].rect, (Rect{0, MAP_BOTTOM - 15 + 1, width + 1, MAP_BOTTOM}));
    EXPECT_EQ(fills[0].colour, WHITE);
    const std::vector<DrawCall> texts = Calls(DrawCall::Kind::DrawText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rect, (Rect{0, MAP_BOTTOM - 15, width, MAP_BOTTOM}));
    EXPECT_EQ(texts[0].colour, BLACK);
    EXPECT_EQ(texts[0].background, WHITE);
    const std::vector<DrawCall> lines = Calls(DrawCall::Kind::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    for (const DrawCall& l : lines) {
      EXPECT_EQ(l.colour, BLACK);
      EXPECT_EQ(l.width, 1);
    }
    // The right edge, then the top edge.
    EXPECT_EQ((Rect{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
              (Rect{width, MAP_BOTTOM - 15, width, MAP_BOTTOM}));
    EXPECT_EQ((Rect{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}),
              (Rect{0, MAP_BOTTOM - 15, width, MAP_BOTTOM - 15}));
    // The status box is drawn whatever the map clip leaves out.
    for (const DrawCall& c : hui.DrawCalls()) EXPECT_FALSE(c.clip.has_value());

    // On the screen: the edges black, the text's glyphs black inside the box, the cleared
    // box white around them, the map beside and above it untouched.
    EXPECT_EQ(hui.Pixel(width, MAP_BOTTOM - 8), BLACK);
    EXPECT_EQ(hui.Pixel(width / 2, MAP_BOTTOM - 15), BLACK);
    int glyphPixels = 0;
    // The loop starts below the top edge and stops before the right edge, so black pixels counted
    // here can come from the text alone.
    for (int32_t y = MAP_BOTTOM - 14; y < MAP_BOTTOM; ++y)
      for (int32_t x = 0; x < width; ++x) glyphPixels += hui.Pixel(x, y) == BLACK;
    // A loose lower bound: it shows that the text left ink without tying the test to exact glyph
    // shapes.
    EXPECT_GT(glyphPixels, 20);
    EXPECT_EQ(hui.Pixel(width - 2, MAP_BOTTOM - 2), WHITE);
    EXPECT_EQ(hui.Pixel(width + 2, MAP_BOTTOM - 8), 0x808080u);
    EXPECT_EQ(hui.Pixel(10, MAP_BOTTOM - 17), 0x808080u);
  }
}

// Up to 99,999 of any unit, at any speed the figures hold, the box is as wide as its text
// (2 pixels beyond it), never narrower than the connection made it, and the map overlays'
// clip leaves the widened box out. The headless font is 6 pixels a character.
TEST_F(StatusLineTest, TheBoxHoldsItsWholeTextUpTo99999Units) {
  struct Case {
    int32_t unit;
    int32_t protocol;
    float knots;
    float metres;
    const char16_t* text;
    int32_t width;
  } cases[] = {
      {UNIT_METRES, NMEA, 539.5f, 99999000.0f, u"999 kmph   99999.00 km", 22 * 6 + 2},
      {UNIT_METRES, NMEA, 27.0f, 17180.0f, u" 50 kmph   17.18 km", 120},
      {UNIT_METRES, NMEA, 1000.0f, 12345.0f, u"1852 kmph   12.35 km", 20 * 6 + 2},
      {UNIT_MILES, TRIPMATE, 100.0f, 160932000.0f, u"115 mph   99998.51 mile", 23 * 6 + 2},
      {UNIT_NAUTICAL, NMEA, 999.0f, 185196000.0f, u"999 knots 99997.84 n.mil", 24 * 6 + 2},
      {UNIT_METRES, GARMIN, 0.0f, 99999000.0f, u"99999.00 km", 80},
      {UNIT_MILES, GARMIN, 0.0f, 160932000.0f, u"99998.51 mile", 13 * 6 + 2},
      {UNIT_NAUTICAL, GARMIN, 0.0f, 185196000.0f, u"99997.84 n.mil", 14 * 6 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    hui.Fill(0x808080);
    hui.ClearDrawCalls();
    Configure(c.unit, c.protocol, c.knots);
    const int32_t connected = g.statusBoxWidth.load();
    DrawStatusLine(c.metres);
    ASSERT_EQ(Texts(), std::vector<std::u16string>{c.text});
    const std::vector<DrawCall> texts = Calls(DrawCall::Kind::DrawText);
    EXPECT_EQ(texts[0].rect, (Rect{0, MAP_BOTTOM - 15, c.width, MAP_BOTTOM}));
    const std::vector<DrawCall> fills = Calls(DrawCall::Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (Rect{0, MAP_BOTTOM - 15 + 1, c.width + 1, MAP_BOTTOM}));
    const std::vector<DrawCall> lines = Calls(DrawCall::Kind::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x1, c.width);
    EXPECT_EQ(lines[1].x2, c.width);
    // The last character is on the screen, and the box edge right of it.
    const int32_t textEnd = static_cast<int32_t>(std::u16string_view(c.text).size()) * 6;
    int lastGlyphPixels = 0;
    for (int32_t y = MAP_BOTTOM - 14; y < MAP_BOTTOM; ++y)
      for (int32_t x = textEnd - 6; x < textEnd; ++x) lastGlyphPixels += hui.Pixel(x, y) == BLACK;
    EXPECT_GT(lastGlyphPixels, 3);
    EXPECT_EQ(hui.Pixel(c.width, MAP_BOTTOM - 8), BLACK);
    EXPECT_EQ(hui.Pixel(c.width + 2, MAP_BOTTOM - 8), 0x808080u);
    // The overlays keep off the box as it is now.
    EXPECT_EQ(g.statusBoxWidth.load(), std::max(connected, c.width));
    g.mapCalibrated = 1;
    g.gpsConnected = 1;
    const Region clip = MapAreaRegion(hui.GetClientRect());
    EXPECT_FALSE(clip.Contains(c.width, MAP_BOTTOM - 1));
    EXPECT_TRUE(clip.Contains(c.width + 1, MAP_BOTTOM - 1));
  }
}

TEST_F(StatusLineTest, NothingWhileTheViewIsBusyOrWithoutTarget) {
  Configure(UNIT_METRES, NMEA, 10.0f);
  g.viewBusy = 1;
  DrawStatusLine(850.4f);
  EXPECT_TRUE(hui.DrawCalls().empty());
  // Released before the target is removed, so that each condition is tested by itself.
  g.viewBusy = 0;
  g.targetSet = 0;
  DrawStatusLine(850.4f);
  EXPECT_TRUE(hui.DrawCalls().empty());
  g.targetSet = 1;
  DrawStatusLine(850.4f);
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u" 19 kmph   850 m"});
}

// ---- DrawDirectionArrow ----

// The arrow box spans (206, 234) to (240, 268) in the fixture's window; its centre is
// (223, 251).
constexpr int32_t BOX_LEFT = WINDOW_WIDTH - 34;
constexpr int32_t BOX_TOP = MAP_BOTTOM - 34;
// Half of the 34 pixel box; the arrow and the circle are both laid out around this point.
constexpr int32_t CENTRE_X = WINDOW_WIDTH - 17;
constexpr int32_t CENTRE_Y = MAP_BOTTOM - 17;

struct Point {
  int32_t x, y;
};
// Start and end are compared in order, so the same line drawn from its other end counts as
// different.
struct Segment {
  int32_t x1, y1, x2, y2;
  bool operator==(const Segment&) const = default;
};

class DirectionArrowTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    hui.Fill(0x808080);
  }
  void Move(float fromLatitude, float fromLongitude, float toLatitude, float toLongitude) {
    g.previousLatitude = fromLatitude;
    g.previousLongitude = fromLongitude;
    g.currentLatitude = toLatitude;
    g.currentLongitude = toLongitude;
  }
  // The box: cleared white, its top and left edges in black.
  void ExpectEmptyBox() {
    const std::vector<DrawCall> fills = Calls(DrawCall::Kind::FillRect);
    // A failed ASSERT leaves this helper but not the test that called it, so callers still run
    // their own checks afterwards.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (Rect{BOX_LEFT, BOX_TOP, WINDOW_WIDTH, MAP_BOTTOM}));
    EXPECT_EQ(fills[0].colour, WHITE);
    const std::vector<DrawCall> lines = Calls(DrawCall::Kind::Polyline);
    // At least two, not exactly two: an arrow adds three more polylines after the edges, and this
    // helper is used with and without one.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ((Segment{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}),
              (Segment{BOX_LEFT, BOX_TOP, WINDOW_WIDTH, BOX_TOP}));
    EXPECT_EQ((Segment{lines[1].x1, lines[1].y1, lines[1].x2, lines[1].y2}),
              (Segment{BOX_LEFT, BOX_TOP, BOX_LEFT, MAP_BOTTOM}));
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(lines[i].colour, BLACK);
      EXPECT_EQ(lines[i].width, 1);
    }
    EXPECT_EQ(hui.Pixel(BOX_LEFT + 10, BOX_TOP), BLACK);
    EXPECT_EQ(hui.Pixel(BOX_LEFT, BOX_TOP + 10), BLACK);
    EXPECT_EQ(hui.Pixel(BOX_LEFT - 1, BOX_TOP + 10), 0x808080u);
  }
  // The lines after the box's two edges.
  std::vector<Segment> ArrowLines() {
    std::vector<Segment> out;
    const std::vector<DrawCall> lines = Calls(DrawCall::Kind::Polyline);
    // Skipping the first two relies on the edges being drawn before the arrow. With fewer than two
    // lines the result is simply empty.
    for (size_t i = 2; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].colour, DIRECTION_ARROW_COLOUR);
      EXPECT_EQ(lines[i].width, 3);
      out.push_back({lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2});
    }
    return out;
  }
};

struct HeadingCase {
  const char* name;
  float toLatitude, toLongitude;  // from (50, 10)
  // Tip and tail lie 10 pixels from the centre, the barbs 6 pixels back from the tip and 4 to the
  // side. Left and right are seen along the heading: for north, with the tip at (223, 241), the
  // left barb is at (219, 247); for south it is at (227, 255). Screen y grows downwards, so north
  // has the smaller y.
  Point tip, tail, leftBarb, rightBarb;
  Point arrowPixel;  // on the shaft between the centre and the tip
  Point emptyPixel;  // on the side the arrow does not reach
};

// About 111 m north, 72 m east, 111 m south, 72 m west of (50, 10).
const HeadingCase kHeadings[] = {
    {"north",
     50.001f,
     10.0f,
     {223, 241},
     {223, 261},
     {219, 247},
     {227, 247},
     {223, 244},
     {233, 251}},
    {"east",
     50.0f,
     10.001f,
     {233, 251},
     {213, 251},
     {227, 247},
     {227, 255},
     {230, 251},
     {223, 243}},
    {"south",
     49.999f,
     10.0f,
     {223, 261},
     {223, 241},
     {227, 255},
     {219, 255},
     {223, 258},
     {213, 251}},
    {"west", 50.0f, 9.999f, {213, 251}, {233, 251}, {219, 255}, {219, 247}, {216, 251}, {223, 259}},
    // 111 m at 45.278 degrees: a turned by 0.79024 radians (cos 0.7037, sin 0.7105), each
    // point rounded by adding 0.5: the left barb's x of 223.03 and the right barb's y of
    // 251.03 sit just past the centre.
    {"north-east",
     50.0007f,
     10.0011f,
     {230, 244},
     {216, 258},
     {223, 245},
     {229, 251},
     {226, 248},
     {216, 244}},
};

TEST_F(DirectionArrowTest, ArrowPointsFromThePreviousToTheCurrentPosition) {
  for (const HeadingCase& c : kHeadings) {
    hui.Fill(0x808080);
    hui.ClearDrawCalls();
    Move(50.0f, 10.0f, c.toLatitude, c.toLongitude);
    DrawDirectionArrow();
    SCOPED_TRACE(c.name);
    ExpectEmptyBox();
    // The order is part of the check: the shaft from tip to tail, then the left and the right
    // barb, both ending at the tip.
    const std::vector<Segment> expected = {
        {c.tip.x, c.tip.y, c.tail.x, c.tail.y},
        {c.leftBarb.x, c.leftBarb.y, c.tip.x, c.tip.y},
        {c.rightBarb.x, c.rightBarb.y, c.tip.x, c.tip.y},
    };
    EXPECT_EQ(ArrowLines(), expected);
    EXPECT_TRUE(Calls(DrawCall::Kind::Ellipse).empty());
    EXPECT_EQ(hui.Pixel(c.arrowPixel.x, c.arrowPixel.y), DIRECTION_ARROW_COLOUR);
    EXPECT_EQ(hui.Pixel(c.tip.x, c.tip.y), DIRECTION_ARROW_COLOUR);
    EXPECT_EQ(hui.Pixel(c.emptyPixel.x, c.emptyPixel.y), WHITE);
    for (const DrawCall& d : hui.DrawCalls()) EXPECT_FALSE(d.clip.has_value());
  }
}

// 0.00001 degree of latitude is about 1.1 m, 0.00003 about 3.3 m: on either side of the 2 m
// that tell a movement from standing still.
TEST_F(DirectionArrowTest, SmallMovementShowsTheRedCircle) {
  // Floats near 50 are about 0.0000038 degree apart, some 0.4 m, so the stored latitudes are
  // slightly off the written ones: about 1.3 m and 3.4 m of movement. Both stay well clear of the
  // 2 m limit.
  const struct {
    float toLatitude;
    bool arrow;
  } cases[] = {{50.0f, false}, {50.00001f, false}, {50.00003f, true}};
  for (const auto& c : cases) {
    hui.Fill(0x808080);
    hui.ClearDrawCalls();
    Move(50.0f, 10.0f, c.toLatitude, 10.0f);
    DrawDirectionArrow();
    SCOPED_TRACE(c.toLatitude);
    ExpectEmptyBox();
    const std::vector<DrawCall> circles = Calls(DrawCall::Kind::Ellipse);
    if (c.arrow) {
      EXPECT_TRUE(circles.empty());
      EXPECT_EQ(ArrowLines().size(), 3u);
      // An arrow and a circle exclude each other, and the checks below read circles[0], which does
      // not exist in this case.
      continue;
    }
    EXPECT_TRUE(ArrowLines().empty());
    ASSERT_EQ(circles.size(), 1u);
    // The rectangle around a circle of radius 10, the same reach as the arrow's tip and tail.
    EXPECT_EQ(circles[0].rect, (Rect{CENTRE_X - 10, CENTRE_Y - 10, CENTRE_X + 10, CENTRE_Y + 10}));
    EXPECT_EQ(circles[0].colour, STANDSTILL_CIRCLE_COLOUR);
    EXPECT_EQ(circles[0].width, 3);
    EXPECT_EQ(hui.Pixel(CENTRE_X, CENTRE_Y - 10), STANDSTILL_CIRCLE_COLOUR);
    EXPECT_EQ(hui.Pixel(CENTRE_X, CENTRE_Y), WHITE);  // not filled
  }
}

// The 2 m themselves: along the equator the two floats of longitude on either side of 2 m
// (1.99999992 m and 2.00000012 m from the prime meridian) give the circle and the arrow.
// No two float positions lie exactly 2 m apart by the program's geodesic.
TEST_F(DirectionArrowTest, TwoMetresOrLessIsTheCircleAndMoreTheArrow) {
  const struct {
    float toLongitude;
    bool arrow;
  } cases[] = {{0x1.2e7048p-16f, false}, {0x1.2e704ap-16f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toLongitude);
    hui.ClearDrawCalls();
    Move(0.0f, 0.0f, 0.0f, c.toLongitude);
    DrawDirectionArrow();
    EXPECT_EQ(Calls(DrawCall::Kind::Ellipse).size(), c.arrow ? 0u : 1u);
    EXPECT_EQ(ArrowLines().size(), c.arrow ? 3u : 0u);
  }
  // Heading east: the tip 10 pixels right of the centre.
  EXPECT_EQ(ArrowLines().front(), (Segment{CENTRE_X + 10, CENTRE_Y, CENTRE_X - 10, CENTRE_Y}));
}

TEST_F(DirectionArrowTest, EmptyBoxWithoutTwoPositions) {
  // The longitudes stay ordinary numbers in all three cases, so the latitude alone has to mark a
  // position as missing, and one missing position is enough.
  const struct {
    float previousLatitude, currentLatitude;
  } cases[] = {{NO_POSITION, 50.0f}, {50.0f, NO_POSITION}, {NO_POSITION, NO_POSITION}};
  for (const auto& c : cases) {
    hui.Fill(0x808080);
    hui.ClearDrawCalls();
    Move(c.previousLatitude, 10.0f, c.currentLatitude, 10.001f);
    DrawDirectionArrow();
    ExpectEmptyBox();
    // ExpectEmptyBox accepts further lines, so the exact count is needed here to rule out an
    // arrow.
    EXPECT_EQ(Calls(DrawCall::Kind::Polyline).size(), 2u);
    EXPECT_TRUE(Calls(DrawCall::Kind::Ellipse).empty());
    EXPECT_EQ(hui.Pixel(CENTRE_X, CENTRE_Y), WHITE);
  }
}

TEST_F(DirectionArrowTest, NothingWhileTheViewIsBusyOrTheArrowIsOff) {
  // A movement of about 111 m north, far enough that an arrow would appear if nothing held it
  // back.
  Move(50.0f, 10.0f, 50.001f, 10.0f);
  g.viewBusy = 1;
  DrawDirectionArrow();
  EXPECT_TRUE(hui.DrawCalls().empty());
  g.viewBusy = 0;
  g.drawDirectionArrow = 0;
  DrawDirectionArrow();
  EXPECT_TRUE(hui.DrawCalls().empty());
  // Still grey: with the arrow switched off not even the box is cleared, unlike the case of a
  // missing position, which leaves it white.
  EXPECT_EQ(hui.Pixel(CENTRE_X, CENTRE_Y), 0x808080u);
  g.drawDirectionArrow = 1;
  DrawDirectionArrow();
  EXPECT_EQ(ArrowLines().size(), 3u);
}

}  // namespace
}  // namespace vm
