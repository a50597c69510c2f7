// Between picture pixels and window pixels for one view of the map: the scale (picture pixels
// per window pixel, 4.0 at "25%", 0.25 at "400%") and the scroll (the picture pixel at the
// window's top-left corner), read once so that every point of one drawing uses the same view.
//
//   picture to window: trunc(float(picture - scroll) * (1 / scale)), per axis, truncated
//                      toward zero and held within 2^30 pixels of the window;
//   window to picture: trunc(float(window) * scale) + scroll.
//
// The overlays, the position mark, the stylus and the tests all convert through this one type.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/records.h"
#include "core/state.h"
#include "core/text_helpers.h"

namespace vm {

// Window positions are held within this distance of the window: far beyond any screen, with
// room for the offsets of the marks (a cross, a circle, a label 403 pixels wide) around them,
// so that a position far off the picture never overflows the pixel arithmetic.
inline constexpr int32_t WINDOW_COORDINATE_LIMIT = 1 << 30;

struct WindowPoint {
  int32_t x = 0, y = 0;
  bool operator==(const WindowPoint&) const = default;
};

// Picture pixel to window pixel along one axis: trunc(float(picture - scroll) * (1 / scale)),
// truncated toward zero and held within WINDOW_COORDINATE_LIMIT.
inline int32_t PictureToWindow(int32_t picture, int32_t scroll, float scale) {
  const float offset = static_cast<float>(static_cast<int64_t>(picture) - scroll);
  return std::clamp(TruncateToInt32(offset * (1.0f / scale)), -WINDOW_COORDINATE_LIMIT,
                    WINDOW_COORDINATE_LIMIT);
}

// The same position rounded to the nearest pixel (0.5 added before the truncation), as the
// reference-point marks are placed.
inline int32_t PictureToWindowRounded(int32_t picture, int32_t scroll, float scale) {
  const float offset = static_cast<float>(static_cast<int64_t>(picture) - scroll);
  // The half is added and the sum truncated in double: beyond 2^23 a float holds no halves.
  const double rounded = static_cast<double>(offset * (1.0f / scale)) + 0.5;
  if (std::isnan(rounded)) return 0;
  return static_cast<int32_t>(
      std::trunc(std::clamp(rounded, static_cast<double>(-WINDOW_COORDINATE_LIMIT),
                            static_cast<double>(WINDOW_COORDINATE_LIMIT))));
}

// The picture pixels along one axis that land on window pixels from `low` to `high`
// (inclusive): from `first` to `last`. PictureToWindow never decreases as the picture pixel
// grows (each of its steps keeps the order), so they are one run, found by halving. False
// when no picture pixel lands there, or when the scale is no positive finite number (the
// order is then not kept).
inline bool PictureRangeLandingIn(int32_t low, int32_t high, int32_t scroll, float scale,
                                  int32_t& first, int32_t& last) {
  if (!(scale > 0.0f) || !std::isfinite(1.0f / scale) || low > high) return false;
  // The first picture pixel at or past `low`, and the first one past `high`.
  auto firstReaching = [&](int64_t window) {
    int64_t lo = INT32_MIN, hi = int64_t{INT32_MAX} + 1;  // answer in [lo, hi]
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (PictureToWindow(static_cast<int32_t>(mid), scroll, scale) >= window)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  const int64_t from = firstReaching(low);
  const int64_t to = firstReaching(int64_t{high} + 1) - 1;
  if (from > to) return false;
  first = static_cast<int32_t>(from);
  last = static_cast<int32_t>(to);
  return true;
}

struct ViewTransform {
  float scale = 1.0f;  // picture pixels per window pixel
  int32_t scrollX = 0, scrollY = 0;

  // The shared view (g.mapView) as it is now.
  static ViewTransform Current() {
    return {g.mapView.scale.load(), g.mapView.scrollX.load(), g.mapView.scrollY.load()};
  }

  // Whether picture to window keeps the order of the pixels (the scale a positive finite
  // number), which the bounds below need.
  bool KeepsOrder() const { return scale > 0.0f && std::isfinite(1.0f / scale); }

  WindowPoint ToWindow(int32_t pictureX, int32_t pictureY) const {
    return {PictureToWindow(pictureX, scrollX, scale), PictureToWindow(pictureY, scrollY, scale)};
  }
  WindowPoint ToWindow(PixelPoint picture) const { return ToWindow(picture.x, picture.y); }
  // Rounded to the nearest window pixel, as the reference points are placed.
  WindowPoint ToWindowRounded(int32_t pictureX, int32_t pictureY) const {
    return {PictureToWindowRounded(pictureX, scrollX, scale),
            PictureToWindowRounded(pictureY, scrollY, scale)};
  }

  // A distance in window pixels as picture pixels, truncated toward zero: a drag's step.
  int32_t ToPictureDistance(int32_t window) const {
    return TruncateToInt32(static_cast<float>(window) * scale);
  }
  // The picture pixel a window pixel shows (a tap's point).
  PixelPoint ToPicture(int32_t windowX, int32_t windowY) const {
    return {ToPictureDistance(windowX) + scrollX, ToPictureDistance(windowY) + scrollY};
  }

  // The picture rectangle whose pixels land inside the window rectangle from (left, top) to
  // (right, bottom), all four edges included: picture pixels from `first` to `last` each way.
  // False when none lands there or the scale is unusable (see PictureRangeLandingIn).
  bool PictureBoundsLandingIn(WindowPoint topLeft, WindowPoint bottomRight, PixelPoint& first,
                              PixelPoint& last) const {
    return PictureRangeLandingIn(topLeft.x, bottomRight.x, scrollX, scale, first.x, last.x) &&
           PictureRangeLandingIn(topLeft.y, bottomRight.y, scrollY, scale, first.y, last.y);
  }
};

}  // namespace vm
