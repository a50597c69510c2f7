// The program: the shell's program entry on the Qt backend.
//
// Usage: vellomap [FILE.map | PICTURE]
// FILE.map, when given, is a map definition opened at start as "Load MAP" opens one; a
// picture opens as "New Map (BMP)" opens one.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/qt_program.h"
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
  std::string startMap;
  // What Qt leaves of the arguments is ours.
  auto arguments = [&startMap](int count, char** args) {
    for (int i = 1; i < count; ++i) {
      if (!startMap.empty() || args[i][0] == 0 || (args[i][0] == '-' && args[i][1] != 0)) {
        std::fprintf(stderr, "vellomap: unexpected argument '%s'\n%s", args[i], USAGE);
        return 2;
      }
      startMap = args[i];
    }
    return 0;
  };
  return vm::RunQtProgram(
      argc, argv, arguments, [&startMap] { return vm::ProgramEntry(startMap); }, startMap);
}
