/*
 * Passes lines and circles straight to the device context and works out, from the shared layout
 * and status values at the moment of each call, which part of the window map drawing may touch.
 */
#include "overlay/primitives.h"

#include "core/state.h"

namespace vm {

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, DeviceContext& dc, Colour colour,
              int16_t width) {
  dc.Polyline(x1, y1, x2, y2, colour, width);
}

void DrawCircle(int32_t centreX, int32_t centreY, int32_t radius, DeviceContext& dc,
                Colour colour, int16_t width) {
  dc.Ellipse(Rect{centreX - radius, centreY - radius, centreX + radius, centreY + radius}, colour,
             width);
}

void ClearRect(Rect rect) {
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  dc->FillRect(rect, WHITE);
}

Region MapAreaRegion(Rect client) {
  const int32_t bottom = client.bottom - g.reservedBottom.load();
  Region region(Rect{client.left, client.top, client.right, bottom});
  if (g.mapCalibrated.load() == 1 && g.gpsConnected.load() == 1) {
    if (g.targetSet.load() != 0) {
      // Everything but the status box of status width + 1 by status height at the bottom left.
      const int32_t width = g.statusBoxWidth.load();
      const int32_t height = g.statusBoxHeight.load();
      // The L-shaped rest is a full-height right part joined with a full-width top part: with
      // bottom 300 and a box of 100 by 40, x from 101 and y below 260 stay drawable.
      region = Region(Rect{client.left + width + 1, client.top, client.right, bottom});
      region.Union(Rect{client.left, client.top, client.right, bottom - height});
    }
    if (g.drawDirectionArrow.load() != 0) {
      // Xor removes the square only where the region already covers it; a part inside the status
      // box would become drawable again.
      region.Xor(Rect{client.right - ARROW_BOX_CLIP, bottom - ARROW_BOX_CLIP, client.right, bottom});
    }
  }
  return region;
}

void ClipToMapArea(DeviceContext& dc) { dc.SelectClipRegion(MapAreaRegion(ui().GetClientRect())); }

}  // namespace vm
