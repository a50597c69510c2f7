#include "shell/zoom_input.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/cooperation.h"
#include "core/state.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "maps/zoom_steps.h"
#include "platform/ui.h"
#include "resources/ids.h"
#include "shell/commands.h"
#include "shell/stylus.h"

namespace vm {

namespace {

// The step whose scale is nearest the current one (in ratio: 0.3 is nearer 0.25 than 0.5).
size_t NearestStep(const std::vector<ZoomStep>& steps, float scale) {
  size_t nearest = 0;
  float best = -1.0f;
  for (size_t i = 0; i < steps.size(); ++i) {
    const float distance = std::fabs(std::log(steps[i].scale / scale));
    if (best < 0.0f || distance < best) {
      best = distance;
      nearest = i;
    }
  }
  return nearest;
}

// The picture pixel under window pixel `window` at `scale` from `scroll`, as a tap converts.
int32_t PictureAt(int32_t window, float scale, int32_t scroll) {
  return static_cast<int32_t>(static_cast<float>(window) * scale) + scroll;
}

}  // namespace

const std::vector<ZoomStep>& ZoomSteps() {
  static const std::vector<ZoomStep> steps = {
      {CMD_ZOOM_25, 4.0f},  {CMD_ZOOM_50, 2.0f},   {CMD_ZOOM_100, 1.0f},
      {CMD_ZOOM_200, 0.5f}, {CMD_ZOOM_400, 0.25f},
  };
  return steps;
}

std::vector<ZoomStep> ZoomStepsForTheMapShown() {
  // The farther items by their scale: 12.5 % is 8 picture pixels a window pixel, and so on.
  static const ZoomStep FARTHER[] = {
      {CMD_ZOOM_0_7, 128.0f}, {CMD_ZOOM_1_5, 64.0f}, {CMD_ZOOM_3, 32.0f},
      {CMD_ZOOM_6, 16.0f},    {CMD_ZOOM_12, 8.0f},
  };
  const Rect client = HasUi() ? ui().GetClientRect() : Rect{};
  const PixelSize area{client.right, client.bottom - g.reservedBottom.load()};
  const std::vector<float> needed = vm::ZoomSteps(OpenPictureSize(), area);
  std::vector<ZoomStep> list;
  for (const ZoomStep& step : FARTHER)
    if (std::find(needed.begin(), needed.end(), step.scale) != needed.end()) list.push_back(step);
  list.insert(list.end(), ZoomSteps().begin(), ZoomSteps().end());
  return list;
}

void ZoomStepsAt(int steps, int32_t x, int32_t y) {
  if (steps == 0 || g.mapLoaded.load() != 1 || g.commandsEnabled.load() == 0) return;
  const std::vector<ZoomStep> list = ZoomStepsForTheMapShown();
  const float oldScale = g.mapView.scale.load();
  const long at = static_cast<long>(NearestStep(list, oldScale));
  long to = at + steps;
  if (to < 0) to = 0;
  if (to >= static_cast<long>(list.size())) to = static_cast<long>(list.size()) - 1;
  const ZoomStep& step = list[static_cast<size_t>(to)];
  if (to == at && step.scale == oldScale) return;
  // A press under way (the first finger of a pinch) is no tap that adds a way vertex.
  if (g.workerPaused.load() == 1) PressIsNoTap();
  // The picture point under the pointer before the change.
  const int32_t pictureX = PictureAt(x, oldScale, g.mapView.scrollX.load());
  const int32_t pictureY = PictureAt(y, oldScale, g.mapView.scrollY.load());
  // The zoom item itself: its check mark, the view rebuilt about the window centre.
  HandleCommand(step.commandId);
  if (g.mapLoaded.load() != 1 || g.mapView.scale.load() != step.scale) return;
  // Then the same point brought back under the pointer, redrawn under one hold.
  const ViewHold view = TakeView(ViewOwner::UserCommand);
  if (!view || g.mapLoaded.load() != 1) return;
  g.mapView.scrollX.store(pictureX - static_cast<int32_t>(static_cast<float>(x) * step.scale));
  g.mapView.scrollY.store(pictureY - static_cast<int32_t>(static_cast<float>(y) * step.scale));
  ClampScroll();
  ReadVisibleRows();
  RenderMapView();
}

void ZoomStepsAtCentre(int steps) {
  const Rect client = ui().GetClientRect();
  const int32_t mapHeight = client.bottom - g.reservedBottom.load();
  ZoomStepsAt(steps, client.right / 2, mapHeight / 2);
}

}  // namespace vm
