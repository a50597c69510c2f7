#include "platform/qt/drawing.h"

#include <algorithm>
#include <cstring>

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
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
  // The image holds device pixels: at a ratio of 2 the area's 10 pixels show 20 of them, one
  // on each screen pixel.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  if (ratio == 1.0) {
    painter.drawImage(area, image_, area);
    return;
  }
  // Whole device pixels (a ratio of 1.5 puts area edges between them), each on its own.
  const QRect source =
      QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
          .toAlignedRect();
  const QRectF target(source.x() / ratio, source.y() / ratio, source.width() / ratio,
                      source.height() / ratio);
  painter.drawImage(target, image_, source);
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
      case Region::Op::Intersect:
        result &= r;
        break;
    }
  }
  return result;
}

namespace {

// The `source` rectangle clipped to a well-formed bitmap, rows counted from the top; empty
// when the view is malformed (no bits, a depth other than 4 or 8, rows longer than the
// stride, a palette count without a palette) or the rectangle misses the picture.
QRect VisiblePart(const BitmapView& bitmap, Rect source) {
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
  return QRect(left, top, right - left, bottom - top);
}

// The bitmap's palette (blue, green, red, reserved) as 256 colours: every index an 8-bit
// pixel can hold gets one, black beyond the palette, so that no pixel reads past the table.
void ColoursOf(const BitmapView& bitmap, QRgb* colours) {
  int count = std::min(bitmap.paletteCount, 256);
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = bitmap.palette + 4 * i;
    colours[i] = qRgb(entry[2], entry[1], entry[0]);
  }
  std::fill(colours + count, colours + 256, qRgb(0, 0, 0));
}

// The pixels of `area` (inside the bitmap, rows from the top) as one index byte each, top row
// first, `outStride` bytes a row; 4-bit pixels are widened.
void CopyIndexes(const BitmapView& bitmap, QRect area, uint8_t* out, size_t outStride) {
  const int left = area.left(), right = area.left() + area.width();
  for (int y = area.top(); y < area.top() + area.height(); ++y, out += outStride) {
    // Row 0 of the picture's own order is its lowest row.
    const uint8_t* row = bitmap.bits + static_cast<size_t>(bitmap.height - 1 - y) * bitmap.stride;
    if (bitmap.bitsPerPixel == 8) {
      std::memcpy(out, row + left, static_cast<size_t>(right - left));
    } else {
      uint8_t* o = out;
      int x = left;
      if (x & 1) *o++ = row[x++ / 2] & 0x0F;
      for (; x + 1 < right; x += 2) {
        uint8_t pair = row[x / 2];
        *o++ = pair >> 4;
        *o++ = pair & 0x0F;
      }
      if (x < right) *o = row[x / 2] >> 4;
    }
  }
}

bool SameView(const BitmapView& a, const BitmapView& b) {
  return a.generation == b.generation && a.bits == b.bits && a.palette == b.palette &&
         a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
         a.stride == b.stride && a.paletteCount == b.paletteCount;
}

// Rectangles wider or taller than this draw nothing: it keeps the products of the mapping
// below within 64 bits.
constexpr int64_t MAX_STRETCH_EXTENT = int64_t{1} << 30;

// Nearest neighbour: window pixel `i` (counted from the destination's edge, of `d` window
// pixels) shows source pixel (i + 1/2) * s / d (counted from the source's edge, of `s`
// pixels), the one under its centre. A centre on the border of two source pixels (at a half,
// a quarter) takes the one before it, as the painter's scaling does.
inline int64_t SourceOf(int64_t i, int64_t s, int64_t d) { return ((2 * i + 1) * s - 1) / (2 * d); }

// Fills `table` with the copy's pixel for each window pixel from `first` to `last`
// (exclusive) along one axis, and returns the range of those that show one (empty when none).
// The source runs from `sourceStart` over `s` pixels, the destination from `destStart` over
// `d`; the copy holds source pixels from `keptStart` over `kept`.
std::pair<int, int> MapAxis(std::vector<int32_t>& table, int first, int last, int64_t destStart,
                            int64_t d, int64_t sourceStart, int64_t s, int keptStart, int kept) {
  table.resize(static_cast<size_t>(std::max(last - first, 0)));
  int from = last, to = first;
  if (first >= last) return {from, to};
  // SourceOf stepped along without a division per pixel: its numerator grows by 2s a window
  // pixel, kept as a quotient and a remainder of 2d.
  const int64_t twoD = 2 * d, stepQuotient = (2 * s) / twoD, stepRemainder = (2 * s) % twoD;
  int64_t quotient = SourceOf(first - destStart, s, d);
  int64_t remainder = (2 * (first - destStart) + 1) * s - 1 - quotient * twoD;
  for (int w = first; w < last; ++w) {
    int64_t k = sourceStart + quotient - keptStart;
    quotient += stepQuotient;
    remainder += stepRemainder;
    if (remainder >= twoD) ++quotient, remainder -= twoD;
    bool shown = k >= 0 && k < kept;
    table[w - first] = shown ? static_cast<int32_t>(k) : -1;
    if (shown) {
      from = std::min(from, w);
      to = w + 1;
    }
  }
  return {from, to};
}

// Replaces the entries of `table` from `from` to `to` (the shown ones, non-decreasing) by
// their place in `used`, the distinct source pixels among them in order.
void Rank(std::vector<int32_t>& table, int from, int to, std::vector<int32_t>& used) {
  used.clear();
  for (int i = from; i < to; ++i) {
    if (used.empty() || table[i] != used.back()) used.push_back(table[i]);
    table[i] = static_cast<int32_t>(used.size() - 1);
  }
}

// Whether `copy` already holds the source pixels of `area` at the crossings of `rows` and
// `columns` of this view: not when it holds another view, generation, area or choice of
// pixels, nor for a generation of 0.
bool Holds(const IndexedCopy& copy, const BitmapView& bitmap, QRect area,
           const std::vector<int32_t>& rows, const std::vector<int32_t>& columns) {
  return bitmap.generation != 0 && SameView(copy.from, bitmap) && copy.area == area &&
         copy.keptRows == rows && copy.keptColumns == columns;
}

// Makes `copy` the one of this view, `area`, `rows` and `columns` (counted from the area's
// edges), its index buffer sized but not filled, and its colours those of the palette.
void Adopt(IndexedCopy& copy, const BitmapView& bitmap, QRect area, std::vector<int32_t>& rows,
           std::vector<int32_t>& columns) {
  copy.from = bitmap;
  copy.area = area;
  // Swapped, not copied: both vectors keep their memory for the next draws.
  copy.keptRows.swap(rows);
  copy.keptColumns.swap(columns);
  // resize() keeps the allocation when the new copy is no larger.
  copy.indexes.resize(copy.keptColumns.size() * copy.keptRows.size());
  ColoursOf(bitmap, copy.colours.data());
}

// Row `r` of the copy (its place among the kept rows) from the bitmap: the kept columns'
// pixels of that source row, one index byte each.
void KeepRow(IndexedCopy& copy, const BitmapView& bitmap, size_t r) {
  const QRect area = copy.area;
  const size_t width = copy.keptColumns.size();
  const int32_t* __restrict kept = copy.keptColumns.data();
  const int y = area.top() + copy.keptRows[r];
  uint8_t* __restrict to = copy.indexes.data() + r * width;
  const int left = area.left();
  if (kept[width - 1] - kept[0] + 1 == static_cast<int32_t>(width)) {
    CopyIndexes(bitmap, QRect(left + kept[0], y, static_cast<int>(width), 1), to, width);
    return;
  }
  // Row 0 of the picture's own order is its lowest row.
  const uint8_t* __restrict row =
      bitmap.bits + static_cast<size_t>(bitmap.height - 1 - y) * bitmap.stride;
  if (bitmap.bitsPerPixel == 8) {
    for (size_t i = 0; i < width; ++i) to[i] = row[left + kept[i]];
  } else {
    for (size_t i = 0; i < width; ++i) {
      const int x = left + kept[i];
      to[i] = static_cast<uint8_t>((row[x >> 1] >> ((~x & 1) << 2)) & 0x0F);
    }
  }
}

// Makes `copy` hold the source pixels of `area` at the crossings of `rows` and `columns`
// (counted from the area's edges), converting only when it holds anything else. Enlarged,
// these are all of the area's pixels; reduced, only those that show.
void Keep(IndexedCopy& copy, const BitmapView& bitmap, QRect area, std::vector<int32_t>& rows,
          std::vector<int32_t>& columns) {
  if (Holds(copy, bitmap, area, rows, columns)) return;
  Adopt(copy, bitmap, area, rows, columns);
  for (size_t r = 0; r < copy.keptRows.size(); ++r) KeepRow(copy, bitmap, r);
}

// One window row of `n` pixels from a row of the copy: window pixel i shows kept column
// `at[i]`; with `ownColumns` each window pixel has a kept column of its own, in order, from
// `at[0]` on.
void ColourRow(QRgb* __restrict to, const uint8_t* __restrict in, const int32_t* __restrict at,
               bool ownColumns, const QRgb* __restrict colours, int n) {
  if (ownColumns) {
    const uint8_t* __restrict from = in + at[0];
    for (int i = 0; i < n; ++i) to[i] = colours[from[i]];
  } else {
    for (int i = 0; i < n; ++i) to[i] = colours[in[at[i]]];
  }
}

// Reduced, one window row of a stale copy in a single pass: each window pixel's source
// pixel read from the bitmap's `row` at `xs` (absolute columns), its index kept in `kept` (each
// window pixel has a kept column of its own) and its colour written to `to`.
template <int BITS>
void ConvertRow(QRgb* __restrict to, uint8_t* __restrict kept, const uint8_t* __restrict row,
                const int32_t* __restrict xs, const QRgb* __restrict colours, int n) {
  for (int i = 0; i < n; ++i) {
    const int32_t x = xs[i];
    uint8_t index;
    if constexpr (BITS == 8)
      index = row[x];
    else
      index = static_cast<uint8_t>((row[x >> 1] >> ((~x & 1) << 2)) & 0x0F);
    kept[i] = index;
    to[i] = colours[index];
  }
}

// Whether `clip` takes nothing away from `rect`.
bool Covers(const QRegion& clip, const QRect& rect) {
  if (clip.rectCount() == 1) return clip.boundingRect().contains(rect);
  return QRegion(rect).subtracted(clip).isEmpty();
}

}  // namespace

QImage IndexedImageOf(const BitmapView& bitmap, Rect source) {
  QRect area = VisiblePart(bitmap, source);
  if (area.isEmpty()) return {};
  QImage image(area.size(), QImage::Format_Indexed8);
  QList<QRgb> colours(256);
  ColoursOf(bitmap, colours.data());
  image.setColorTable(colours);
  CopyIndexes(bitmap, area, image.bits(), static_cast<size_t>(image.bytesPerLine()));
  return image;
}

void StretchOnto(QImage& image, IndexedCopy& copy, const BitmapView& bitmap, Rect source,
                 Rect destination, const QRegion* clip) {
  const int64_t d = int64_t{destination.right} - destination.left;
  const int64_t dh = int64_t{destination.bottom} - destination.top;
  const int64_t s = int64_t{source.right} - source.left;
  const int64_t sh = int64_t{source.bottom} - source.top;
  if (d <= 0 || dh <= 0 || s <= 0 || sh <= 0) return;
  if (std::max({d, dh, s, sh}) > MAX_STRETCH_EXTENT) return;
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) return;
  QRect area = VisiblePart(bitmap, source);
  if (area.isEmpty()) return;

  // The window pixels the picture covers, clipped to the image.
  const int x0 = static_cast<int>(std::max<int64_t>(destination.left, 0));
  const int x1 = static_cast<int>(std::min<int64_t>(destination.right, image.width()));
  const int y0 = static_cast<int>(std::max<int64_t>(destination.top, 0));
  const int y1 = static_cast<int>(std::min<int64_t>(destination.bottom, image.height()));
  auto [left, right] =
      MapAxis(copy.columns, x0, x1, destination.left, d, source.left, s, area.left(), area.width());
  auto [top, bottom] =
      MapAxis(copy.rows, y0, y1, destination.top, dh, source.top, sh, area.top(), area.height());
  if (right <= left || bottom <= top) return;
  const QRect covered(left, top, right - left, bottom - top);
  Rank(copy.columns, left - x0, right - x0, copy.usedColumns);
  Rank(copy.rows, top - y0, bottom - y0, copy.usedRows);

  uchar* pixels = image.bits();
  const size_t rowBytes = static_cast<size_t>(image.bytesPerLine());
  if (!Holds(copy, bitmap, area, copy.usedRows, copy.usedColumns) &&
      (clip == nullptr || Covers(*clip, covered))) {
    // A stale copy and every covered pixel to draw: each row of the copy is converted just
    // before the window rows that show it, and drawn while it is fresh in the cache, so the
    // bitmap and the copy are each gone through once.
    Adopt(copy, bitmap, area, copy.usedRows, copy.usedColumns);
    const int n = covered.width();
    const int32_t* at = copy.columns.data() + (left - x0);
    const size_t keptStride = copy.keptColumns.size();
    const bool ownColumns = keptStride == static_cast<size_t>(n);
    // Reduced across, the columns read lie apart: read straight from the bitmap to the window.
    const bool apart =
        ownColumns && copy.keptColumns[keptStride - 1] - copy.keptColumns[0] + 1 != n;
    // The absolute source column of each window column, in the scratch freed by Adopt.
    std::vector<int32_t>& xs = copy.usedColumns;
    if (apart) {
      xs.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) xs[i] = area.left() + copy.keptColumns[i];
    }
    const auto convert = bitmap.bitsPerPixel == 8 ? ConvertRow<8> : ConvertRow<4>;
    const size_t bytes = static_cast<size_t>(n) * 4;
    int32_t lastRow = -1;
    for (int y = top; y < bottom; ++y) {
      auto* out = reinterpret_cast<QRgb*>(pixels + y * rowBytes) + left;
      const int32_t r = copy.rows[y - y0];
      if (r == lastRow) {
        // Enlarged: this row shows the same source row as the one above it.
        std::memcpy(out, reinterpret_cast<const uchar*>(out) - rowBytes, bytes);
        continue;
      }
      lastRow = r;
      if (apart) {
        // Row 0 of the picture's own order is its lowest row.
        const int sourceRow = area.top() + copy.keptRows[r];
        convert(out, copy.indexes.data() + r * keptStride,
                bitmap.bits + static_cast<size_t>(bitmap.height - 1 - sourceRow) * bitmap.stride,
                xs.data(), copy.colours.data(), n);
        continue;
      }
      KeepRow(copy, bitmap, static_cast<size_t>(r));
      ColourRow(out, copy.indexes.data() + r * keptStride, at, ownColumns, copy.colours.data(), n);
    }
    return;
  }
  Keep(copy, bitmap, area, copy.usedRows, copy.usedColumns);

  const uint8_t* indexes = copy.indexes.data();
  const size_t keptStride = copy.keptColumns.size();
  const QRgb* colours = copy.colours.data();
  const bool ownColumns = keptStride == static_cast<size_t>(covered.width());
  auto fill = [&](const QRect& part) {
    const int32_t* columns = copy.columns.data() + (part.left() - x0);
    const size_t bytes = static_cast<size_t>(part.width()) * 4;
    int32_t lastRow = -1;
    for (int y = part.top(); y <= part.bottom(); ++y) {
      auto* out = reinterpret_cast<QRgb*>(pixels + y * rowBytes) + part.left();
      const int32_t row = copy.rows[y - y0];
      if (row == lastRow) {
        // Enlarged: this row shows the same source row as the one above it.
        std::memcpy(out, reinterpret_cast<const uchar*>(out) - rowBytes, bytes);
        continue;
      }
      lastRow = row;
      ColourRow(out, indexes + row * keptStride, columns, ownColumns, colours, part.width());
    }
  };
  if (clip == nullptr) {
    fill(covered);
  } else {
    for (const QRect& r : *clip) {
      QRect part = r & covered;
      if (!part.isEmpty()) fill(part);
    }
  }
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
    if (batch_ != nullptr) batch_->setClipRegion(clip_);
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
      // The clip narrowed to the rectangle below is given back for the batch's next shapes.
      p.save();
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
      p.restore();
    });
  }

  int32_t TextWidth(const WChar* text) override {
    QFont font;
    font.setPixelSize(TEXT_PIXEL_SIZE);
    return QFontMetrics(font).horizontalAdvance(QStringOf(text));
  }

  void Batch(const std::function<void()>& draw) override {
    if (batch_ != nullptr) return draw();
    // One painter, and the framebuffer's lock, for every shape of the batch.
    framebuffer_.Paint(clipped_ ? &clip_ : nullptr, [&](QPainter& p) {
      batch_ = &p;
      struct End {
        QPainter*& batch;
        ~End() { batch = nullptr; }
      } end{batch_};
      draw();
    });
    drawn_ = true;
  }

  void StretchBitmap(const BitmapView& bitmap, Rect source, Rect destination) override {
    // Written straight into the framebuffer's pixels from the kept copy of the bitmap: no
    // conversion while the bitmap is unchanged, and none of the painter's scaling, which for
    // an indexed image fetches through a 32-bit buffer and splits the work over Qt's threads.
    if (destination.right <= destination.left || destination.bottom <= destination.top) return;
    // Never inside a batch, whose painter holds the pixels.
    if (batch_ != nullptr) return;
    if (VisiblePart(bitmap, source).isEmpty()) return;
    framebuffer_.WithPixels([&](QImage& image, IndexedCopy& copy) {
      StretchOnto(image, copy, bitmap, source, destination, clipped_ ? &clip_ : nullptr);
    });
    drawn_ = true;
  }

 private:
  static QPen PenOf(Colour colour, int16_t width) {
    // A solid pen as wide as asked; widths below 1 draw one pixel.
    return QPen(QColorOf(colour), width < 1 ? 1 : width, Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
  }

  template <class Draw>
  void Paint(Draw&& draw) {
    if (batch_ != nullptr)
      draw(*batch_);
    else
      framebuffer_.Paint(clipped_ ? &clip_ : nullptr, draw);
    drawn_ = true;
  }

  Framebuffer& framebuffer_;
  std::function<void()> released_;
  QRegion clip_;
  bool clipped_ = false;
  bool drawn_ = false;
  QPainter* batch_ = nullptr;  // inside Batch: its painter, on the locked framebuffer
};

}  // namespace

std::unique_ptr<DeviceContext> MakeDeviceContext(Framebuffer& framebuffer,
                                                 std::function<void()> released) {
  return std::make_unique<QtDeviceContext>(framebuffer, std::move(released));
}

}  // namespace vm
