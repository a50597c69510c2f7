// vellomap-icon-export: writes the program icon (resource 103) as PNG files for the desktop's
// icon theme, one per size: <folder>/<size>x<size>/vellomap.png.
//
//   vellomap-icon-export <folder> <size>...
#include "platform/qt/icons.h"
#include "resources/templates.h"

int main(int argc, char** argv) {
  return vm::ExportIconPngs(vm::FindIcon(vm::ICON_PROGRAM), argc, argv);
}
