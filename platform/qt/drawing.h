// The device context of the Qt backend and the conversions it is built on.
#pragma once

#include <functional>
#include <memory>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include "platform/qt/framebuffer.h"
#include "platform/ui.h"

namespace vm {

inline QColor QColorOf(Colour c) { return QColor(ColourRed(c), ColourGreen(c), ColourBlue(c)); }
// A half-open rectangle as a QRect of the same pixels (empty when right <= left).
inline QRect QRectOf(Rect r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The region's steps replayed: set, union and exclusive or of rectangles.
QRegion QRegionOf(const Region& region);

// The `source` rectangle (rows counted from the top) of a bottom-up palettized picture as an
// 8-bit indexed image; 4-bit pixels are widened to one byte each. A null image when the view
// is malformed or the rectangle misses the picture. Indexes beyond the palette show black.
QImage IndexedImageOf(const BitmapView& bitmap, Rect source);

// Stretch-copies the `source` rectangle of `bitmap` onto the `destination` rectangle of an
// RGB32 `image`, inside `clip` when given: nearest neighbour, window pixel (x, y) showing the
// source pixel under its centre. The part of the source inside the picture is taken from
// `copy`, which is converted again only when the view, its generation or the part changes
// (or the generation is 0); converted unclipped (or with a clip that takes nothing away), it
// is made in the same pass that draws. Malformed views and empty rectangles draw nothing.
void StretchOnto(QImage& image, IndexedCopy& copy, const BitmapView& bitmap, Rect source,
                 Rect destination, const QRegion* clip);

// Drawing on `framebuffer`; `released` runs once when the context is destroyed, after
// something has been drawn.
std::unique_ptr<DeviceContext> MakeDeviceContext(Framebuffer& framebuffer,
                                                 std::function<void()> released);

}  // namespace vm
