// The Qt device context's batch (one painter for many shapes) gives the pixels of the same
// calls made one by one, clip changes and text included; and a step of a line that stays on
// one pixel, which the overlays leave out when the next step follows, changes no pixel of
// the real painter: the next step's line and dot cover it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/drawing.h"
#include "platform/qt/framebuffer.h"
#include "tests/qt/qt_test_support.h"

namespace vm {
namespace {

constexpr Colour BLUE = 0xff0000, CYAN = 0xffff00, GREEN = 0x00ff00, RED = 0x0000ff;

// The first pixel where the two images differ; empty when none does.
std::string FirstDifference(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return std::to_string(x) + ", " + std::to_string(y) + ": " +
               std::to_string(a.pixel(x, y) & 0xffffff) + " against " +
               std::to_string(b.pixel(x, y) & 0xffffff);
  return "";
}

// Draws with `draw` on a white 200 x 160 framebuffer, inside a batch or call by call.
QImage Drawn(const std::function<void(DeviceContext&)>& draw, bool batch) {
  test::TestApplication();
  Framebuffer framebuffer(QSize(200, 160));
  {
    std::unique_ptr<DeviceContext> dc = MakeDeviceContext(framebuffer, nullptr);
    if (batch)
      dc->Batch([&] { draw(*dc); });
    else
      draw(*dc);
  }
  return framebuffer.Copy();
}

TEST(QtBatchTest, ABatchDrawsThePixelsOfTheSameCallsOneByOne) {
  auto shapes = [](DeviceContext& dc) {
    Region clip(Rect{0, 0, 200, 140});
    clip.Xor(Rect{160, 105, 200, 140});
    dc.SelectClipRegion(clip);
    for (int16_t width = 1; width <= 5; ++width)
      dc.Polyline(10, 10 + 8 * width, 190, 30 + 9 * width, width % 2 ? BLUE : GREEN, width);
    dc.Ellipse(Rect{20, 60, 26, 66}, CYAN, 5);
    dc.Ellipse(Rect{40, 60, 68, 88}, RED, 3);
    dc.FillRect(Rect{150, 90, 190, 120}, GREEN);
    // A label narrows the clip to its rectangle for itself only: the lines after it reach out.
    dc.DrawText(u"Label over the lines", Rect{30, 95, 110, 115}, BLUE, CYAN,
                DeviceContext::TextAlign::Left);
    dc.Polyline(0, 100, 200, 130, RED, 3);
    dc.SelectClipRegion(Region(Rect{100, 0, 200, 160}));
    dc.Polyline(0, 150, 200, 150, BLUE, 4);
    dc.Ellipse(Rect{90, 140, 110, 158}, GREEN, 2);
  };
  const QImage single = Drawn(shapes, false);
  const QImage batched = Drawn(shapes, true);
  EXPECT_EQ(FirstDifference(single, batched), "");
  // The scene drew something on both sides of each clip edge it tests.
  EXPECT_EQ(single.pixel(11, 50), qRgb(0, 0, 255));  // the line of width 5
  EXPECT_EQ(single.pixel(50, 150), qRgb(255, 255, 255));
  EXPECT_NE(single.pixel(150, 150), qRgb(255, 255, 255));
}

// Steps from p to p before the step from p to q: a track's (a line of 3, a dot of radius 3
// and pen 5 in the previous point's colour) and a way's (lines of 4 and 2, dots of 3 and 2).
TEST(QtBatchTest, AStepOnOnePixelIsCoveredByTheDotDrawnThereNext) {
  struct Case {
    int32_t px, py, qx, qy;
  } cases[] = {{50, 50, 51, 50}, {50, 50, 50, 52}, {80, 40, 10, 150}, {100, 100, 103, 96},
               {30, 70, 190, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << ", " << c.py << " to " << c.qx << ", " << c.qy);
    auto trackStep = [&](DeviceContext& dc, int32_t x2, int32_t y2, Colour dot) {
      dc.Polyline(c.px, c.py, x2, y2, BLUE, 3);
      dc.Ellipse(Rect{c.px - 3, c.py - 3, c.px + 3, c.py + 3}, dot, 5);
    };
    auto wayStep = [&](DeviceContext& dc, int32_t x2, int32_t y2) {
      dc.Polyline(c.px, c.py, x2, y2, BLUE, 4);
      dc.Polyline(c.px, c.py, x2, y2, GREEN, 2);
      dc.Ellipse(Rect{c.px - 3, c.py - 3, c.px + 3, c.py + 3}, BLUE, 5);
      dc.Ellipse(Rect{c.px - 2, c.py - 2, c.px + 2, c.py + 2}, GREEN, 2);
    };
    for (bool batch : {false, true}) {
      // The highlighted colour under the dot that follows shows if anything of it is left.
      EXPECT_TRUE(Drawn(
                      [&](DeviceContext& dc) {
                        trackStep(dc, c.px, c.py, CYAN);
                        trackStep(dc, c.qx, c.qy, BLUE);
                      },
                      batch) ==
                  Drawn([&](DeviceContext& dc) { trackStep(dc, c.qx, c.qy, BLUE); }, batch));
      EXPECT_TRUE(Drawn(
                      [&](DeviceContext& dc) {
                        wayStep(dc, c.px, c.py);
                        wayStep(dc, c.qx, c.qy);
                      },
                      batch) == Drawn([&](DeviceContext& dc) { wayStep(dc, c.qx, c.qy); }, batch));
    }
  }
}

}  // namespace
}  // namespace vm
