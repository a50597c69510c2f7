// The icon theme's PNG files of an icon, for vellomap-icon-export.
#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/icons.h"

namespace {

// Each pixel made a block of `fx` by `fy`, by hand: QImage::scaled may hand the work to
// threads of its own, which this one-shot build step has no use for.
QImage Enlarged(const QImage& image, int fx, int fy) {
  QImage out(image.width() * fx, image.height() * fy, QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) out.setPixel(x, y, image.pixel(x / fx, y / fy));
  return out;
}

}  // namespace

namespace vm {

int ExportIconPngs(const IconImage* iconImage, int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <folder> <size>...\n", argv[0]);
    return 2;
  }
  const QImage icon = QImageOfIcon(iconImage);
  if (icon.isNull()) {
    std::fprintf(stderr, "the program icon has no picture\n");
    return 1;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size % icon.width() != 0 || size % icon.height() != 0) {
      std::fprintf(stderr, "size %s is not a multiple of the icon's %dx%d\n", argv[i], icon.width(),
                   icon.height());
      return 2;
    }
    const QString dir = QStringLiteral("%1/%2x%2").arg(folder).arg(size);
    if (!QDir().mkpath(dir)) {
      std::fprintf(stderr, "cannot make %s\n", qPrintable(dir));
      return 1;
    }
    const QImage scaled = Enlarged(icon, size / icon.width(), size / icon.height());
    const QString path = dir + QStringLiteral("/vellomap.png");
    if (!scaled.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}

}  // namespace vm
