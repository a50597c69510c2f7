#include "maps/map_keys.h"

#include "core/cooperation.h"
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
  // While a pick mode waits for its tap its view stays as the mode began it, and while
  // another owner holds the view (a redraw, a switch) the scroll cannot move under it: the key
  // is lost, like a redraw that finds the view held. Otherwise the scroll moves, the rows are
  // read and the view drawn under one hold.
  if (PickModeHoldsView()) return 0;
  const ViewHold view = TryTakeView(ViewOwner::UserCommand);
  if (!view) return 0;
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
