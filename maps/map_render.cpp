#include "maps/map_render.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "maps/best_map.h"
#include "maps/map_picture.h"
#include "maps/overview.h"
#include "overlay/overlays.h"
#include "overlay/primitives.h"
#include "platform/ui.h"
#include "core/cooperation.h"
#include "core/state.h"
#include "core/view_transform.h"

namespace vm {

void RenderMapView() {
  const Rect client = ui().GetClientRect();
  const int32_t mapHeight = client.bottom - g.reservedBottom.load();
  if (!MapPictureOpen()) return;
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return;
  {
    std::unique_ptr<DeviceContext> dc = ui().GetDC();
    ClipToMapArea(*dc);
    // The device's stretch does the zoom: the whole view bitmap onto the whole map area (a
    // view read from an overview level, onto where its pixels lie at the scale).
    const int32_t reduction = ViewReduction();
    WithViewBitmap([&](const BitmapView& view) {
      dc->StretchBitmap(view, Rect{0, 0, view.width, view.height},
                        ViewStretchTarget(view.width, view.height, reduction,
                                          g.mapView.scale.load(), g.mapView.scrollX.load(),
                                          g.mapView.scrollY.load(), client.right, mapHeight));
    });
  }

  // Everything placed by a position needs the calibration: on a map without one the pixels of
  // the way, the track, the waypoints and the target belong to another map, or to none.
  const bool calibrated = g.mapCalibrated.load() == 1;
  if (g.showWay.load() != 0 && calibrated) DrawWay();
  if (g.showTrack.load() != 0 && calibrated) DrawTrack();
  if (g.showWaypoints.load() != 0 && calibrated) DrawWaypoints();
  const ViewTransform transform = ViewTransform::Current();
  if (calibrated && g.showCalibrationPoints.load() != 0) {
    const MapCalibration c = CurrentCalibration();
    for (int k = 0; k < 3; ++k) {
      const WindowPoint mark = transform.ToWindowRounded(c.pixelX[k], c.pixelY[k]);
      DrawCalibrationMark(mark.x, mark.y, k + 1);
    }
  }
  if (g.targetSet.load() != 0 && calibrated) {
    const WindowPoint target = transform.ToWindow(g.targetPixel.x.load(), g.targetPixel.y.load());
    DrawTargetMark(target.x, target.y);
  }
  DrawSwitchReason();
}

void ClearMapArea() {
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return;
  // Tested with the lock held: a sequence that shows a picture sets mapLoaded before its
  // render, which waits for the lock, so a clear never lands on a picture just shown.
  if (g.mapLoaded.load() != 1) {
    const Rect client = ui().GetClientRect();
    const Rect mapArea{0, 0, client.right, client.bottom - g.reservedBottom.load()};
    std::unique_ptr<DeviceContext> dc = ui().GetDC();
    dc->SelectClipRegion(Region(mapArea));
    dc->FillRect(mapArea, WINDOW_BACKGROUND);
  }
}

void DrawPositionMark(int32_t blinkPhase, int32_t pictureX, int32_t pictureY) {
  if (g.mapLoaded.load() == 0) return;
  // The scroll moves, the rows are read and the view drawn under one hold: the caller's (the
  // worker's), or one taken here.
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return;
  if (g.centreOnPosition.load() != 0) {
    // In 64 bits: a position at the end of the 32-bit range must not wrap the scroll to the
    // picture's far side; the clamp below brings it onto the picture.
    const PixelSize view = ViewBitmapSize();
    auto centred = [](int32_t position, int32_t viewSize) {
      const int64_t scroll = static_cast<int64_t>(position) - viewSize / 2;
      return static_cast<int32_t>(std::clamp<int64_t>(scroll, INT32_MIN, INT32_MAX));
    };
    g.mapView.scrollX.store(centred(pictureX, view.width));
    g.mapView.scrollY.store(centred(pictureY, view.height));
  }
  ClampScroll();
  ReadVisibleRows();
  RenderMapView();

  const ViewTransform transform = ViewTransform::Current();
  // The cross is centred one pixel left of and above the converted position.
  const WindowPoint at = transform.ToWindow(pictureX, pictureY);
  const int32_t x = at.x - 1;
  const int32_t y = at.y - 1;
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  ClipToPictureArea(*dc);
  if (g.targetSet.load() != 0) {
    const WindowPoint target = transform.ToWindow(g.targetPixel.x.load(), g.targetPixel.y.load());
    DrawLine(x, y, target.x, target.y, *dc, POSITION_TARGET_LINE_COLOUR, 3);
  }
  DrawLine(x - 10, y, x + 10, y, *dc, POSITION_OUTER_COLOUR, 5);
  DrawLine(x, y - 10, x, y + 10, *dc, POSITION_OUTER_COLOUR, 5);
  const Colour inner = blinkPhase != 0 ? POSITION_INNER_BLINK_COLOUR : POSITION_INNER_COLOUR;
  DrawLine(x - 9, y, x + 9, y, *dc, inner, 3);
  DrawLine(x, y - 9, x, y + 9, *dc, inner, 3);
}

}  // namespace vm
