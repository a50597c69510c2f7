#include "platform/qt/qt_program.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_ui.h"
#include "platform/ui.h"

namespace vm {

int RunQtProgram(int argc, char** argv, const std::function<int(int argc, char** argv)>& arguments,
                 const std::function<int()>& entry, const std::string& startFile) {
  QApplication app(argc, argv);
  if (int status = arguments(argc, argv); status != 0) return status;
  QApplication::setApplicationName(QStringLiteral("Vellomap"));
  // The window's close box goes through the shell's shutdown, which ends the message loop.
  QApplication::setQuitOnLastWindowClosed(false);
  QtUi backend;
  SetUi(&backend);
  // A second start hands its file to the running window, whose working folder may differ:
  // a host path goes over absolute, a store path "\..." as it is.
  if (!startFile.empty())
    backend.SetStartFile(startFile[0] == '\\'
                             ? QString::fromStdString(startFile)
                             : QFileInfo(QString::fromStdString(startFile)).absoluteFilePath());
  const int exitCode = entry();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace vm
