// vellomap-demo: writes a demo file store (demo_store.h) and prints the simulator's route.
//
// Usage: vellomap-demo DIRECTORY
// Writes the store into DIRECTORY (created when missing), then prints on its first line of
// output the route for vellomap-sim --route and on the second the speed in knots for --speed.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/demo/demo_store.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "Usage: vellomap-demo DIRECTORY\n"
        "Writes a demo file store for Vellomap into DIRECTORY: four calibrated maps of one\n"
        "area (\\demo\\region.map, \\demo\\valley.map, \\demo\\town.map,\n"
        "\\demo\\castlerow.map) and the catalogue Maps.dat, waypoints.dat, a planned way,\n"
        "Gps.set and SetupG.set. Prints the route\n"
        "for vellomap-sim --route, then the speed for --speed.\n"
        "Try it: VELLOMAP_STORE=DIRECTORY vellomap DIRECTORY/demo/region.map\n");
    return 0;
  }
  if (argc != 2 || argv[1][0] == 0 || argv[1][0] == '-') {
    std::fprintf(stderr, "vellomap-demo: usage: vellomap-demo DIRECTORY (--help explains)\n");
    return 2;
  }
  std::string error;
  if (!vm::demo::WriteDemoStore(argv[1], error)) {
    std::fprintf(stderr, "vellomap-demo: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n%g\n", vm::demo::DemoRouteText().c_str(), vm::demo::DEMO_SPEED_KNOTS);
  return 0;
}
