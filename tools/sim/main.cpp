// vellomap-sim: plays a GPS receiver on a pseudo-terminal or a serial device (sim_core.h).
#include <csignal>
#include <cstdio>

#include "tools/sim/sim_core.h"

namespace {
// Set only while Run is under way, so a signal that comes after Run has returned finds null and
// does nothing.
vm::sim::Simulator* running = nullptr;
void OnSignal(int) {
  if (running) running->RequestStop();
}
}  // namespace

int main(int argc, char** argv) {
  vm::sim::Options options;
  std::string error;
  bool help = false;
  // Help also comes back as false, with its text in error; the flag then selects stdout and exit
  // code 0.
  if (!vm::sim::ParseArguments(argc, argv, options, error, help)) {
    std::fprintf(help ? stdout : stderr, "%s%s", error.c_str(),
                 help ? "" : "\n(--help lists the options)\n");
    return help ? 0 : 2;
  }
  vm::sim::Simulator sim(options);
  if (!sim.Open(error)) {
    std::fprintf(stderr, "vellomap-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", sim.Path().c_str());
  // Run blocks until it is stopped, so a reader on a pipe would otherwise not get the path in
  // time.
  std::fflush(stdout);
  if (options.device.empty())
    std::fprintf(stderr,
                 "vellomap-sim: receiver on %s (put this path on the first line of ComPorts.txt "
                 "in Vellomap's file store for COM1:); Ctrl-C ends it\n",
                 sim.Path().c_str());
  running = &sim;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sim.Run();
  running = nullptr;
  return 0;
}
