// The program: a Qt application whose platform is QtUi, running the shell's program entry.
//
// Usage: vellomap [FILE.map | PICTURE]
// FILE.map, when given, is a map definition opened at start as "Load MAP" opens one; a
// picture opens as "New Map (BMP)" opens one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

#include "platform/qt/qt_ui.h"
#include "platform/ui.h"
#include "shell/main_window.h"

namespace {

constexpr const char* USAGE =
    "Usage: vellomap [FILE.map | PICTURE]\n"
    "  FILE.map  a map definition to open at start (a path, or \\... in the file store)\n"
    "  PICTURE   a picture to open as a new map; one that is no 16- or 256-colour BMP is\n"
    "            offered for conversion\n";

}  // namespace

int main(int argc, char** argv) {
  // The help needs no display.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
  // QApplication takes its own options (-platform, -style, ...) out of argc and argv; what
  // is left is ours.
  QApplication app(argc, argv);
  std::string startMap;
  for (int i = 1; i < argc; ++i) {
    if (!startMap.empty() || argv[i][0] == 0 || (argv[i][0] == '-' && argv[i][1] != 0)) {
      std::fprintf(stderr, "vellomap: unexpected argument '%s'\n%s", argv[i], USAGE);
      return 2;
    }
    startMap = argv[i];
  }
  QApplication::setApplicationName(QStringLiteral("Vellomap"));
  // The window's close box goes through the shell's shutdown, which ends the message loop.
  QApplication::setQuitOnLastWindowClosed(false);
  int exitCode = 0;
  {
    vm::QtUi backend;
    vm::SetUi(&backend);
    // A second start hands its file to the running window, whose working folder may differ:
    // a host path goes over absolute, a store path "\..." as it is.
    if (!startMap.empty())
      backend.SetStartFile(startMap[0] == '\\'
                               ? QString::fromStdString(startMap)
                               : QFileInfo(QString::fromStdString(startMap)).absoluteFilePath());
    exitCode = vm::ProgramEntry(startMap);
    // Threads that end only with the process may still reach for the platform: the backend
    // stays in place, and the process ends here without unwinding what they use.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
}
