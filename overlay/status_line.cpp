#include "overlay/status_line.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "core/cooperation.h"
#include "core/state.h"
#include "core/text_helpers.h"
#include "geo/geodesic.h"
#include "overlay/primitives.h"

namespace vm {

namespace {

// Metres to the unit's thousandths: metres, thousandths of a mile, of a nautical mile.
constexpr double DISTANCE_FACTORS[] = {1.0, 0.6213711922, 0.5399568035};
constexpr int32_t UNIT_COUNT = static_cast<int32_t>(std::size(DISTANCE_FACTORS));
constexpr int32_t UNIT_METRES = 0;
constexpr int32_t UNIT_MILES = 1;

// Knots to kilometres and to miles per hour. Deliberately 1/0.54 and 1/0.87 rather than
// 1.852 and 1.1508: the figures the display has always shown.
constexpr double KNOTS_TO_KMPH = 1.8518518518518516;
constexpr double KNOTS_TO_MPH = 1.1494252873563218;

// Degrees to radians as a float: the float with the bits 0x3c8efa2e, a little below pi/180.
constexpr float DEGREES_TO_RADIANS = 0.01745328f;
// A movement of this many metres or less shows the standstill circle instead of an arrow.
constexpr double STANDSTILL_DISTANCE = 2.0;
// The arrow's centre lies this far left of and above the box's bottom-right corner.
constexpr int32_t ARROW_CENTRE_OFFSET = 17;
constexpr int32_t STANDSTILL_RADIUS = 10;
constexpr int16_t ARROW_WIDTH = 3;
// Pixels between the status text's end and the box's right edge.
constexpr int32_t STATUS_TEXT_MARGIN = 2;

// The unit of the settings, held within the table: a damaged "\SetupG.set" or a combo box
// without a selection (-1) may leave any number in it.
int32_t DistanceUnit() {
  return std::clamp(g.userSettings.unit.load(), int32_t{0}, UNIT_COUNT - 1);
}

// value truncated toward zero, saturated at the ends of the 32-bit range, NaN as 0.
int32_t TruncateDouble(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::clamp(value, lo, hi)));
}

// The figure of the speed in the unit's speed unit: km/h and mph rounded, knots truncated.
int32_t SpeedFigure(int32_t unit) {
  const float knots = g.gpsFix.speed.load();
  if (unit == UNIT_METRES) return TruncateDouble(static_cast<double>(knots) * KNOTS_TO_KMPH + 0.5);
  if (unit == UNIT_MILES) return TruncateDouble(static_cast<double>(knots) * KNOTS_TO_MPH + 0.5);
  return TruncateDouble(static_cast<double>(knots));
}

struct ArrowPoint {
  int32_t x, y;
};

// (x, y) relative to the centre, turned clockwise by `angle` radians on the screen (y grows
// downward), then moved to the centre and rounded to the pixel.
ArrowPoint TurnedPoint(float x, float y, float angle, float centreX, float centreY) {
  const double c = std::cos(static_cast<double>(angle));
  const double s = std::sin(static_cast<double>(angle));
  const float tx = static_cast<float>(x * c - y * s) + centreX;
  const float ty = static_cast<float>(y * c + x * s) + centreY;
  return {TruncateDouble(static_cast<double>(tx) + 0.5),
          TruncateDouble(static_cast<double>(ty) + 0.5)};
}

}  // namespace

float ConvertDistance(float* distance) {
  *distance = static_cast<float>(static_cast<double>(*distance) * DISTANCE_FACTORS[DistanceUnit()]);
  return *distance;
}

namespace {

// The status box at the bottom left of the map area with `text` in it.
void DrawStatusBox(const WChar* text) {
  const Rect client = ui().GetClientRect();
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  const int32_t left = client.left;
  const int32_t height = g.statusBoxHeight.load();
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  // The box is as wide as its text needs, never narrower than the connection made it; once
  // widened it stays so (the overlays' clip leaves it out) until the next connection.
  const int32_t width = std::max(g.statusBoxWidth.load(), dc->TextWidth(text) + STATUS_TEXT_MARGIN);
  if (width > g.statusBoxWidth.load()) g.statusBoxWidth.store(width);
  dc->FillRect(Rect{left, bottom - height + 1, left + width + 1, bottom}, WHITE);
  // A fresh context's own colours: black text on opaque white. The bottom alignment of the
  // device applies to single-line texts only, so the text sits at the top of the box.
  dc->DrawText(text, Rect{left, bottom - height, left + width, bottom}, BLACK, WHITE,
               DeviceContext::TextAlign::Left);
  DrawLine(left + width, bottom - height, left + width, bottom, *dc, BLACK, 1);
  DrawLine(left, bottom - height, left + width, bottom - height, *dc, BLACK, 1);
}

// The alarms' marks: the worker's alarms write them, the worker's status line reads them.
std::atomic<int32_t> statusMarks{0};

// The marks' words after what `text` holds, two blanks before each.
void AppendStatusMarks(char* text, size_t size) {
  const int32_t marks = statusMarks.load();
  const auto append = [text, size](const char* word) {
    std::strncat(text, word, size - std::strlen(text) - 1);
  };
  if (marks & STATUS_MARK_OFF_ROUTE) append("  Off route");
  if (marks & STATUS_MARK_ARRIVED) append("  Arrived");
}

}  // namespace

void DrawStatusLine(float distance) {
  if (g.targetSet.load() == 0) return;
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return;
  const int32_t unit = DistanceUnit();
  float converted = distance;
  ConvertDistance(&converted);
  const int32_t u = TruncateDouble(static_cast<double>(converted) + 0.5);
  // Hundredths of the unit rounded half up (1999 thousandths give 2.00); taken in 64 bits so
  // that the largest distance cannot overflow.
  const int32_t h = static_cast<int32_t>((static_cast<int64_t>(u) + 5) / 10);
  const int whole = h / 100;
  const int hundredths = h % 100;

  char text[64];
  if (g.gpsSettings.protocol == PROTOCOL_GARMIN) {
    if (unit == UNIT_METRES && u < 1000) {
      std::snprintf(text, sizeof text, "%3d m", u);
    } else if (unit == UNIT_METRES) {
      std::snprintf(text, sizeof text, "%d.%2.2d km", whole, hundredths);
    } else if (unit == UNIT_MILES) {
      std::snprintf(text, sizeof text, "%d.%2.2d mile", whole, hundredths);
    } else {
      std::snprintf(text, sizeof text, "%d.%2.2d n.mil", whole, hundredths);
    }
  } else {
    const int speed = SpeedFigure(unit);
    if (unit == UNIT_METRES && u < 1000) {
      std::snprintf(text, sizeof text, "%3d kmph   %3d m", speed, u);
    } else if (unit == UNIT_METRES) {
      std::snprintf(text, sizeof text, "%3d kmph   %d.%2.2d km", speed, whole, hundredths);
    } else if (unit == UNIT_MILES) {
      std::snprintf(text, sizeof text, "%3d mph   %d.%2.2d mile", speed, whole, hundredths);
    } else {
      std::snprintf(text, sizeof text, "%3d knots %d.%2.2d n.mil", speed, whole, hundredths);
    }
  }
  AppendStatusMarks(text, sizeof text);
  WChar wide[64];
  CopyAscii(text, wide);
  DrawStatusBox(wide);
}

void DrawNoFixStatus() {
  if (g.mapLoaded.load() == 0) return;
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return;
  DrawStatusBox(u"No fix");
}

void SetStatusMarks(int32_t marks) { statusMarks.store(marks); }

int32_t StatusMarks() { return statusMarks.load(); }

void DrawStatusMarks() {
  if (statusMarks.load() == 0 || g.mapLoaded.load() == 0) return;
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return;
  char text[32] = "";
  AppendStatusMarks(text, sizeof text);
  WChar wide[32];
  CopyAscii(text + 2, wide);  // no blanks before the first
  DrawStatusBox(wide);
}

void DrawDirectionArrow() {
  if (g.drawDirectionArrow.load() == 0) return;
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return;
  const Rect client = ui().GetClientRect();
  const int32_t right = client.right;
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  const int32_t left = right - ARROW_BOX_SIZE;
  const int32_t top = bottom - ARROW_BOX_SIZE;

  ClearRect(Rect{left, top, right, bottom});
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  DrawLine(left, top, right, top, *dc, BLACK, 1);
  DrawLine(left, top, left, bottom, *dc, BLACK, 1);

  const float currentLatitude = g.currentLatitude.load();
  const float previousLatitude = g.previousLatitude.load();
  if (currentLatitude == NO_POSITION || previousLatitude == NO_POSITION) return;

  double moved = 0.0;
  float azimuth = 0.0f;
  GeodesicInverse(moved, azimuth, previousLatitude, g.previousLongitude.load(), currentLatitude,
                  g.currentLongitude.load());

  const float centreX = static_cast<float>(right - ARROW_CENTRE_OFFSET);
  const float centreY = static_cast<float>(bottom - ARROW_CENTRE_OFFSET);
  if (moved > STANDSTILL_DISTANCE) {
    const float angle = azimuth * DEGREES_TO_RADIANS;
    // Box coordinates around the centre, x to the right, y downward, pointing north.
    const ArrowPoint tip = TurnedPoint(0.0f, -10.0f, angle, centreX, centreY);
    const ArrowPoint tail = TurnedPoint(0.0f, 10.0f, angle, centreX, centreY);
    const ArrowPoint leftBarb = TurnedPoint(-4.0f, -4.0f, angle, centreX, centreY);
    const ArrowPoint rightBarb = TurnedPoint(4.0f, -4.0f, angle, centreX, centreY);
    DrawLine(tip.x, tip.y, tail.x, tail.y, *dc, DIRECTION_ARROW_COLOUR, ARROW_WIDTH);
    DrawLine(leftBarb.x, leftBarb.y, tip.x, tip.y, *dc, DIRECTION_ARROW_COLOUR, ARROW_WIDTH);
    DrawLine(rightBarb.x, rightBarb.y, tip.x, tip.y, *dc, DIRECTION_ARROW_COLOUR, ARROW_WIDTH);
  } else {
    DrawCircle(TruncateDouble(centreX), TruncateDouble(centreY), STANDSTILL_RADIUS, *dc,
               STANDSTILL_CIRCLE_COLOUR, ARROW_WIDTH);
  }
}

}  // namespace vm
