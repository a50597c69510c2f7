/*
 * Converts an icon pixel by pixel to an ARGB32 image, fully transparent where Pixel returns false.
 */
#include "platform/qt/icons.h"

namespace vm {

QImage QImageOfIcon(const IconImage* icon) {
  // ExportIconPngs tests for this null image before taking remainders by the width and height.
  if (icon == nullptr || icon->width <= 0 || icon->height <= 0) return {};
  QImage image(icon->width, icon->height, QImage::Format_ARGB32);
  for (int y = 0; y < icon->height; ++y) {
    for (int x = 0; x < icon->width; ++x) {
      Colour c = 0;
      image.setPixel(x, y,
                     icon->Pixel(x, y, c) ? qRgb(ColourRed(c), ColourGreen(c), ColourBlue(c))
                                          : qRgba(0, 0, 0, 0));
    }
  }
  return image;
}

}  // namespace vm
