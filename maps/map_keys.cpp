#include "maps/map_keys.h"

#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/ui.h"
#include "core/state.h"

namespace vm {
namespace {

// Picture pixels the view moves per key press.
constexpr int32_t KEY_SCROLL_STEP = 50;

}  // namespace

intptr_t HandleMapKey(uintptr_t key) {
  if (g.mapLoaded.load() != 1) return 0;
  // While the view lock is held (a pick mode waiting for its tap, a redraw) the rows could
  // not be read for a new scroll: the picture shown would no longer be the one the overlays
  // and the tap are converted on. The key is lost, like a redraw that finds the lock held.
  if (g.viewBusy.load() != 0) return 0;
  switch (key) {
    case VK_LEFT:
      g.mapView.scrollX.fetch_sub(KEY_SCROLL_STEP);
      break;
    case VK_RIGHT:
      g.mapView.scrollX.fetch_add(KEY_SCROLL_STEP);
      break;
    case VK_UP:
      g.mapView.scrollY.fetch_sub(KEY_SCROLL_STEP);
      break;
    case VK_DOWN:
      g.mapView.scrollY.fetch_add(KEY_SCROLL_STEP);
      break;
    default:
      return 0;
  }
  ClampScroll();
  ReadVisibleRows();
  RenderMapView();
  return 0;
}

}  // namespace vm
