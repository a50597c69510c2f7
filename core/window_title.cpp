#include "core/window_title.h"

#include <cmath>

#include "core/state.h"
#include "platform/ui.h"

namespace vm {

namespace {

// The last part of a store path ("\maps\valley.map") or a host path ("/home/a/valley.map").
std::u16string FileNameOf(const WChar* path) {
  std::u16string name;
  for (size_t i = 0; i < PATH_UNITS && path[i] != 0; ++i) {
    if (path[i] == u'\\' || path[i] == u'/')
      name.clear();
    else
      name.push_back(path[i]);
  }
  return name;
}

std::u16string DecimalText(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string WindowTitleText() {
  if (g.mapLoaded.load() != 1) return u"Vellomap - no map";
  // A picture opened without a definition has an empty definition path; the path of the
  // definition opened before it may still stand in currentMapFilePath.
  const bool hasDefinition = g.mapDefinition.mapFilePath[0] != 0 && g.currentMapFilePath[0] != 0;
  std::u16string name = FileNameOf(hasDefinition ? g.currentMapFilePath : g.currentBitmapPath);
  if (name.empty()) name = u"map";
  // scale is picture pixels per window pixel: 0.5 shows every picture pixel twice, 200 %.
  const float scale = g.mapView.scale.load();
  const int percent = scale > 0.0f ? static_cast<int>(std::lround(100.0 / scale)) : 100;
  return u"Vellomap - " + name + u" (" + DecimalText(percent) + u" %)";
}

void UpdateWindowTitle() {
  if (!HasUi()) return;
  const std::u16string title = WindowTitleText();
  ui().SetWindowTitle(title.c_str());
}

}  // namespace vm
