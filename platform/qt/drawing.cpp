#include "platform/qt/drawing.h"

#include <algorithm>
#include <cstring>

#include <QtGui/QFont>
#include <QtGui/QPen>

#include "platform/qt/qt_text.h"

namespace vm {

// ---- Framebuffer ----

Framebuffer::Framebuffer(QSize size) : image_(size, QImage::Format_RGB32) {
  image_.fill(Qt::white);
}

void Framebuffer::Resize(QSize size) {
  std::lock_guard lock(mutex_);
  if (size == image_.size()) return;
  QImage next(size, QImage::Format_RGB32);
  next.fill(Qt::white);
  QPainter painter(&next);
  painter.drawImage(0, 0, image_);
  painter.end();
  image_ = std::move(next);
}

void Framebuffer::Show(QPainter& painter, const QRect& area) {
  std::lock_guard lock(mutex_);
  painter.drawImage(area, image_, area);
}

QImage Framebuffer::Copy() {
  std::lock_guard lock(mutex_);
  return image_.copy();
}

// ---- conversions ----

QRegion QRegionOf(const Region& region) {
  QRegion result;
  for (const Region::Step& step : region.steps()) {
    const Rect& rect = step.rect;
    QRegion r(rect.right > rect.left && rect.bottom > rect.top ? QRectOf(rect) : QRect());
    switch (step.op) {
      case Region::Op::Set:
        result = r;
        break;
      case Region::Op::Union:
        result |= r;
        break;
      case Region::Op::Xor:
        result ^= r;
        break;
    }
  }
  return result;
}

QImage IndexedImageOf(const BitmapView& bitmap, Rect source) {
  if (bitmap.bits == nullptr || bitmap.width <= 0 || bitmap.height <= 0) return {};
  if (bitmap.bitsPerPixel != 4 && bitmap.bitsPerPixel != 8) return {};
  size_t rowBytes = (static_cast<size_t>(bitmap.width) * bitmap.bitsPerPixel + 7) / 8;
  if (bitmap.stride < rowBytes) return {};
  if (bitmap.paletteCount < 0 || (bitmap.paletteCount > 0 && bitmap.palette == nullptr))
    return {};

  int left = std::max(source.left, 0);
  int top = std::max(source.top, 0);
  int right = std::min(source.right, bitmap.width);
  int bottom = std::min(source.bottom, bitmap.height);
  if (right <= left || bottom <= top) return {};

  QImage image(right - left, bottom - top, QImage::Format_Indexed8);
  // Every index an 8-bit pixel can hold gets a colour, so no pixel reads past the table.
  QList<QRgb> colours(256, qRgb(0, 0, 0));
  int count = std::min(bitmap.paletteCount, 256);
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = bitmap.palette + 4 * i;  // blue, green, red, reserved
    colours[i] = qRgb(entry[2], entry[1], entry[0]);
  }
  image.setColorTable(colours);

  for (int y = top; y < bottom; ++y) {
    // Row 0 of the picture's own order is its lowest row.
    const uint8_t* row = bitmap.bits + static_cast<size_t>(bitmap.height - 1 - y) * bitmap.stride;
    uchar* out = image.scanLine(y - top);
    if (bitmap.bitsPerPixel == 8) {
      std::memcpy(out, row + left, static_cast<size_t>(right - left));
    } else {
      for (int x = left; x < right; ++x) {
        uint8_t pair = row[x / 2];
        out[x - left] = (x & 1) ? (pair & 0x0F) : (pair >> 4);
      }
    }
  }
  return image;
}

// ---- the device context ----

namespace {

// Text of the status line and the dialogs' size on the handheld.
constexpr int TEXT_PIXEL_SIZE = 12;

class QtDeviceContext final : public DeviceContext {
 public:
  QtDeviceContext(Framebuffer& framebuffer, std::function<void()> released)
      : framebuffer_(framebuffer), released_(std::move(released)) {}
  ~QtDeviceContext() override {
    if (drawn_ && released_) released_();
  }

  void SelectClipRegion(const Region& region) override {
    clip_ = QRegionOf(region);
    clipped_ = true;
  }

  void Polyline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour,
                int16_t width) override {
    Paint([&](QPainter& p) {
      p.setPen(PenOf(colour, width));
      p.drawLine(x1, y1, x2, y2);
    });
  }

  void Ellipse(Rect box, Colour colour, int16_t width) override {
    // The box excludes its right and bottom edges; Qt's outline covers both edges of the
    // rectangle it is given, hence one pixel less each way.
    if (box.right - box.left < 1 || box.bottom - box.top < 1) return;
    Paint([&](QPainter& p) {
      p.setPen(PenOf(colour, width));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRect(box.left, box.top, box.right - box.left - 1, box.bottom - box.top - 1));
    });
  }

  void FillRect(Rect rect, Colour colour) override {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    Paint([&](QPainter& p) { p.fillRect(QRectOf(rect), QColorOf(colour)); });
  }

  void DrawText(const WChar* text, Rect rect, Colour textColour, Colour background,
                TextAlign align) override {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    QString s = QStringOf(text);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    switch (align) {
      case TextAlign::Left:
        flags |= Qt::AlignLeft;
        break;
      case TextAlign::Centre:
        flags |= Qt::AlignHCenter;
        break;
      case TextAlign::Right:
        flags |= Qt::AlignRight;
        break;
    }
    Paint([&](QPainter& p) {
      QRect r = QRectOf(rect);
      QFont font;
      font.setPixelSize(TEXT_PIXEL_SIZE);
      p.setFont(font);
      // The opaque background lies behind the characters, as the device draws it, not over
      // the whole rectangle (a waypoint name gets 400 pixels of room).
      if (!s.isEmpty()) p.fillRect(p.boundingRect(r, flags, s) & r, QColorOf(background));
      p.setPen(QColorOf(textColour));
      p.setClipRect(r, clipped_ ? Qt::IntersectClip : Qt::ReplaceClip);
      p.drawText(r, flags, s);
    });
  }

  void StretchBitmap(const BitmapView& bitmap, Rect source, Rect destination) override {
    if (destination.right <= destination.left || destination.bottom <= destination.top) return;
    QImage image = IndexedImageOf(bitmap, source);
    if (image.isNull()) return;
    // The part of the source that lies inside the picture lands on the matching part of the
    // destination.
    double sx = double(destination.right - destination.left) / (source.right - source.left);
    double sy = double(destination.bottom - destination.top) / (source.bottom - source.top);
    int left = std::max(source.left, 0), top = std::max(source.top, 0);
    QRectF target(destination.left + (left - source.left) * sx,
                  destination.top + (top - source.top) * sy, image.width() * sx,
                  image.height() * sy);
    Paint([&](QPainter& p) {
      // Nearest neighbour: every window pixel takes one picture pixel's colour, no blending.
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.drawImage(target, image);
    });
  }

 private:
  static QPen PenOf(Colour colour, int16_t width) {
    // A solid pen as wide as asked; widths below 1 draw one pixel.
    return QPen(QColorOf(colour), width < 1 ? 1 : width, Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
  }

  template <class Draw>
  void Paint(Draw&& draw) {
    framebuffer_.Paint(clipped_ ? &clip_ : nullptr, draw);
    drawn_ = true;
  }

  Framebuffer& framebuffer_;
  std::function<void()> released_;
  QRegion clip_;
  bool clipped_ = false;
  bool drawn_ = false;
};

}  // namespace

std::unique_ptr<DeviceContext> MakeDeviceContext(Framebuffer& framebuffer,
                                                 std::function<void()> released) {
  return std::make_unique<QtDeviceContext>(framebuffer, std::move(released));
}

}  // namespace vm
