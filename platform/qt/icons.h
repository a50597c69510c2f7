// Pictures of the icon resources for Qt.
#pragma once

#include <QtGui/QImage>

#include "platform/ui.h"

namespace vm {

// The icon as an ARGB image, its blank pixels transparent; a null image for nullptr.
QImage QImageOfIcon(const IconImage* icon);

// Writes `icon` as PNG files for the desktop's icon theme, one per size named in
// argv[2...]: <argv[1]>/<size>x<size>/vellomap.png. The icon is pixel art, so each size is a
// whole multiple of its own and is enlarged without smoothing. The exit status of the tool
// that calls it (0, 1 for a failed write, 2 for a wrong call), with a message on stderr.
int ExportIconPngs(const IconImage* icon, int argc, char** argv);

}  // namespace vm
