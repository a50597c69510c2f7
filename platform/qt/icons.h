// Pictures of the icon resources for Qt.
#pragma once

#include <QtGui/QImage>

namespace vm {

struct IconImage;

// The icon as an ARGB image, its blank pixels transparent; a null image for nullptr.
QImage QImageOfIcon(const IconImage* icon);
// The program icon (resource 103).
QImage ProgramIconImage();

}  // namespace vm
