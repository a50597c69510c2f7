// The main window's picture: an RGB32 image that any thread paints on and the
// user-interface thread shows. Every access takes the lock for one operation only, so no
// thread ever holds it while it waits for another.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "platform/ui.h"

namespace vm {

// What a palettized bitmap was made into when it was last stretched onto the framebuffer:
// the source pixels that showed, one index byte each, so that redrawing an unchanged bitmap
// at the same place converts nothing. Kept while `from` (the view it was made from, pointers
// and generation included), `area` and the pixels chosen stay the same and the generation is
// not 0. Its buffers only grow: a new bitmap of the same size or smaller is converted into
// the same memory.
struct IndexedCopy {
  BitmapView from;  // generation 0: nothing is kept
  QRect area;       // the part of the bitmap inside the source rectangle, rows from the top
  // The area's rows and columns held (counted from its edges, in order); enlarged, every one.
  std::vector<int32_t> keptRows, keptColumns;
  std::vector<uint8_t> indexes;     // keptColumns.size() bytes a row, in keptRows' order
  std::array<QRgb, 256> colours{};  // for every index a byte holds; black beyond the palette
  // Scratch of each draw: for each window column and row, its place in keptColumns and
  // keptRows; the rows and columns that draw needs.
  std::vector<int32_t> columns, rows, usedRows, usedColumns;
};

class Framebuffer {
 public:
  explicit Framebuffer(QSize size);

  // Runs `draw` with a painter on the image, clipped to `clip` when given.
  template <class Draw>
  void Paint(const QRegion* clip, Draw&& draw) {
    std::lock_guard lock(mutex_);
    QPainter painter(&image_);
    if (clip) painter.setClipRegion(*clip);
    draw(painter);
  }
  // Runs `write(image, copy)` with the image's own pixels (no painter is active on it) and
  // the kept copy of the last stretched bitmap.
  template <class Write>
  void WithPixels(Write&& write) {
    std::lock_guard lock(mutex_);
    write(image_, stretched_);
  }
  // A new size: what fits is kept, the rest is white.
  void Resize(QSize size);
  // Draws the part `area` of the image at the same place through `painter`.
  void Show(QPainter& painter, const QRect& area);
  QImage Copy();

 private:
  std::mutex mutex_;  // guards image_ and stretched_
  QImage image_;
  IndexedCopy stretched_;
};

}  // namespace vm
