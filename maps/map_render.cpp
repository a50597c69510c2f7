#include "maps/map_render.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "maps/best_map.h"
#include "maps/map_picture.h"
#include "overlay/overlays.h"
#include "overlay/primitives.h"
#include "platform/ui.h"
#include "core/cooperation.h"
#include "core/state.h"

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
    // The device's stretch does the zoom: the whole view bitmap onto the whole map area.
    WithViewBitmap([&](const BitmapView& view) {
      dc->StretchBitmap(view, Rect{0, 0, view.width, view.height},
                        Rect{0, 0, client.right, mapHeight});
    });
  }

  // Everything placed by a position needs the calibration: on a map without one the pixels of
  // the way, the track, the waypoints and the target belong to another map, or to none.
  const bool calibrated = g.mapCalibrated.load() == 1;
  if (g.showWay.load() != 0 && calibrated) DrawWay();
  if (g.showTrack.load() != 0 && calibrated) DrawTrack();
  if (g.showWaypoints.load() != 0 && calibrated) DrawWaypoints();
  const float scale = g.mapView.scale.load();
  const int32_t scrollX = g.mapView.scrollX.load();
  const int32_t scrollY = g.mapView.scrollY.load();
  if (calibrated && g.showCalibrationPoints.load() != 0) {
    const MapCalibration c = CurrentCalibration();
    for (int k = 0; k < 3; ++k) {
      DrawCalibrationMark(PictureToWindowRounded(c.pixelX[k], scrollX, scale),
                          PictureToWindowRounded(c.pixelY[k], scrollY, scale), k + 1);
    }
  }
  if (g.targetSet.load() != 0 && calibrated) {
    DrawTargetMark(PictureToWindow(g.targetPixel.x.load(), scrollX, scale),
                   PictureToWindow(g.targetPixel.y.load(), scrollY, scale));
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

  const float scale = g.mapView.scale.load();
  const int32_t scrollX = g.mapView.scrollX.load();
  const int32_t scrollY = g.mapView.scrollY.load();
  // The cross is centred one pixel left of and above the converted position.
  const int32_t x = PictureToWindow(pictureX, scrollX, scale) - 1;
  const int32_t y = PictureToWindow(pictureY, scrollY, scale) - 1;
  std::unique_ptr<DeviceContext> dc = ui().GetDC();
  ClipToPictureArea(*dc);
  if (g.targetSet.load() != 0) {
    DrawLine(x, y, PictureToWindow(g.targetPixel.x.load(), scrollX, scale),
             PictureToWindow(g.targetPixel.y.load(), scrollY, scale), *dc,
             POSITION_TARGET_LINE_COLOUR, 3);
  }
  DrawLine(x - 10, y, x + 10, y, *dc, POSITION_OUTER_COLOUR, 5);
  DrawLine(x, y - 10, x, y + 10, *dc, POSITION_OUTER_COLOUR, 5);
  const Colour inner = blinkPhase != 0 ? POSITION_INNER_BLINK_COLOUR : POSITION_INNER_COLOUR;
  DrawLine(x - 9, y, x + 9, y, *dc, inner, 3);
  DrawLine(x, y - 9, x, y + 9, *dc, inner, 3);
}

}  // namespace vm
