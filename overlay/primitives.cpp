#include "overlay/primitives.h"

#include <atomic>

#include "core/state.h"
#include "core/view_transform.h"
#include "overlay/overlays.h"

namespace vm {

namespace {

// Width in the low 32 bits, height in the high ones: one store, so that a reader never sees
// the width of one picture with the height of another.
std::atomic<uint64_t> shownPictureSize{0};

}  // namespace

void SetShownPictureSize(int32_t width, int32_t height) {
  shownPictureSize.store(static_cast<uint64_t>(static_cast<uint32_t>(width)) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(height)) << 32));
}

Rect ShownPictureRect() {
  const uint64_t size = shownPictureSize.load();
  const int32_t width = static_cast<int32_t>(static_cast<uint32_t>(size));
  const int32_t height = static_cast<int32_t>(static_cast<uint32_t>(size >> 32));
  if (width <= 0 || height <= 0) return {};
  const ViewTransform view = ViewTransform::Current();
  const WindowPoint topLeft = view.ToWindow(0, 0), bottomRight = view.ToWindow(width, height);
  return Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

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

void ClipToPictureArea(DeviceContext& dc) {
  Region region = MapAreaRegion(ui().GetClientRect());
  // Without a picture there is no black around it to keep clear: the map area alone.
  const Rect picture = ShownPictureRect();
  if (picture.right > picture.left && picture.bottom > picture.top) region.Intersect(picture);
  dc.SelectClipRegion(region);
}

}  // namespace vm
