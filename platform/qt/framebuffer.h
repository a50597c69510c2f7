// The main window's picture: an RGB32 image that any thread paints on and the
// user-interface thread shows. Every access takes the lock for one operation only, so no
// thread ever holds it while it waits for another.
#pragma once

#include <mutex>

#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace vm {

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
  // A new size: what fits is kept, the rest is white.
  void Resize(QSize size);
  // Draws the part `area` of the image at the same place through `painter`.
  void Show(QPainter& painter, const QRect& area);
  QImage Copy();

 private:
  std::mutex mutex_;  // guards image_
  QImage image_;
};

}  // namespace vm
