// A competing instance for single_instance_test: waits for the start signal (one byte on its
// standard input), claims, says "holder" or "other" on its standard output; a holder then
// says "raised" for every ping until its standard input closes, and "open PATH" after it for
// a later start given a file (a line break in the path said as "\n"). Its first argument, when
// given, is the file this start hands over.
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <cstdlib>
#include <string>

#include "platform/qt/single_instance.h"

namespace {

void Say(const std::string& line) {
  if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  char go = 0;
  if (::read(STDIN_FILENO, &go, 1) != 1) return 2;
  vm::SingleInstance instance([] { Say("raised\n"); },
                              [](const QString& path) {
                                std::string said = path.toStdString();
                                for (size_t at = said.find('\n'); at != std::string::npos;
                                     at = said.find('\n', at + 2))
                                  said.replace(at, 1, "\\n");
                                Say("open " + said + "\n");
                              });
  const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (instance.PingOrListen(file)) {
    Say("other\n");
    return 0;
  }
  Say("holder\n");
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [] {
    char c;
    if (::read(STDIN_FILENO, &c, 1) <= 0) QCoreApplication::quit();
  });
  return QCoreApplication::exec();
}
