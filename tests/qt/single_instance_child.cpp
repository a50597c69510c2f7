// A competing instance for single_instance_test: waits for the start signal (one byte on its
// standard input), claims, says "holder" or "other" on its standard output; a holder then
// says "raised" for every ping until its standard input closes.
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
  vm::SingleInstance instance([] { Say("raised\n"); });
  if (instance.PingOrListen()) {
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
