#include "platform/qt/qt_program.h"

#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_ui.h"
#include "platform/ui.h"

namespace vm {

int RunQtProgram(int argc, char** argv, const std::function<int(int argc, char** argv)>& arguments,
                 const std::function<int()>& entry) {
  QApplication app(argc, argv);
  if (int status = arguments(argc, argv); status != 0) return status;
  QApplication::setApplicationName(QStringLiteral("Vellomap"));
  // The window's close box goes through the shell's shutdown, which ends the message loop.
  QApplication::setQuitOnLastWindowClosed(false);
  QtUi backend;
  SetUi(&backend);
  const int exitCode = entry();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace vm
