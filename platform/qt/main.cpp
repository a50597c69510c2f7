// The program: a Qt application whose platform is QtUi, running the shell's program entry.
#include <cstdio>
#include <cstdlib>

#include <QtWidgets/QApplication>

#include "platform/qt/qt_ui.h"
#include "platform/ui.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vellomap"));
  // The window's close box goes through the shell's shutdown, which ends the message loop.
  QApplication::setQuitOnLastWindowClosed(false);
  int exitCode = 0;
  {
    vm::QtUi backend;
    vm::SetUi(&backend);
    exitCode = vm::ProgramEntry();
    // Threads that end only with the process may still reach for the platform: the backend
    // stays in place, and the process ends here without unwinding what they use.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
}
