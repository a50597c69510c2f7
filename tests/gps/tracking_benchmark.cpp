// What tracking costs: the whole program on the headless backend, connected over a
// pseudo-terminal to a receiver, measured by the kernel's own accounts of its threads.
//
//   1. CPU while tracking: vellomap-sim (its own process, so that its time is not counted)
//      sends one fix a second; a calibrated map is shown with "Center my position" on. The
//      program's CPU time over N seconds (utime + stime of /proc/self/task/*/stat, and the
//      finer run time of schedstat), as a percentage of one core. Goal: at most 1 %.
//   2. The same connected without a map. Goal: at most 0.2 %.
//   2b. Tracking as in 1 with everything a user collects over a few years in the store: 10,000
//      waypoints (about 80 of them on the map, the rest around it), a day's track of 86,400
//      points shown, and a catalogue of 10,000 maps elsewhere with the best-map check on. Its
//      `ratio` is its CPU over phase 1's, measured in the same run. Goal: at most 2.
//   3. Fix to screen: an RMC sentence written whole to the pseudo-terminal, to the position
//      cross drawn at its pixel in the headless framebuffer, with the worker's own pacing;
//      the median latency (goal: at most 530 ms) and the program's CPU time in between
//      (its own share, the time it did not sleep; goal: under 5 ms).
//
// Usage: tracking_benchmark [--seconds N] [--samples M]   (N defaults to 60, M to 20)
// The measuring thread itself is left out of every figure.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "geo/calibration.h"
#include "gps/gps_settings.h"
#include "gps/serial_link.h"
#include "overlay/overlays.h"
#include "platform/headless/headless_ui.h"
#include "platform/threads.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "shell/main_window.h"
#include "tests/maps/catalogue_store.h"
#include "tests/maps/map_test_support.h"
#include "tests/navdata/day_track.h"
#include "tests/shell/shell_fixture.h"
#include "tests/test_support.h"
#include "tools/sim/sim_core.h"

extern char** environ;

namespace vm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t NMEA = 1;
constexpr int32_t SPEED_4800 = 2;

// A 2000 by 1500 picture, north-up, about 0.0001 degree a pixel east of 14 E, south of 50 N.
const MapCalibration& Calibration() {
  static const MapCalibration c = test::NorthUpCalibration();
  return c;
}

int ThisThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

// ---- the kernel's accounts of this process's threads ----

struct ThreadTime {
  double statSeconds = 0;  // utime + stime, in clock ticks of 1/sysconf(_SC_CLK_TCK) s
  double runSeconds = 0;   // schedstat: time on a processor, nanoseconds
  long wakeUps = 0;        // status: voluntary context switches (each sleep it woke from)
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<int, ThreadTime> ThreadTimes() {
  std::map<int, ThreadTime> times;
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return times;
  while (dirent* entry = readdir(dir)) {
    const int tid = std::atoi(entry->d_name);
    if (tid <= 0) continue;
    const std::string base = "/proc/self/task/" + std::to_string(tid);
    const std::string stat = ReadText(base + "/stat");
    const size_t close = stat.rfind(')');  // the name may hold spaces
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> rest;
    while (fields >> field) rest.push_back(field);
    if (rest.size() < 13) continue;
    ThreadTime t;
    // After the name: state(3) ... utime(14) stime(15), counted from the pid as field 1.
    t.statSeconds = (std::stod(rest[11]) + std::stod(rest[12])) * tick;
    std::istringstream schedstat(ReadText(base + "/schedstat"));
    double runNs = 0;
    if (schedstat >> runNs) t.runSeconds = runNs * 1e-9;
    std::istringstream status(ReadText(base + "/status"));
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        t.wakeUps = std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    times[tid] = t;
  }
  closedir(dir);
  return times;
}

// Time of all threads but `exclude` between two accounts (threads that ended in between are
// lost; none of the program's do while it runs).
struct Spent {
  double statSeconds = 0, runSeconds = 0;
  std::map<int, double> runByThread;
  std::map<int, long> wakeUpsByThread;
};
Spent Between(const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after,
              int exclude) {
  Spent spent;
  for (const auto& [tid, t] : after) {
    if (tid == exclude) continue;
    const auto was = before.find(tid);
    const ThreadTime start = was == before.end() ? ThreadTime{} : was->second;
    spent.statSeconds += t.statSeconds - start.statSeconds;
    spent.runSeconds += t.runSeconds - start.runSeconds;
    spent.runByThread[tid] = t.runSeconds - start.runSeconds;
    spent.wakeUpsByThread[tid] = t.wakeUps - start.wakeUps;
  }
  return spent;
}

// ---- the program under a controlling thread ----

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    Sleep(1);
  }
  return true;
}

// What a user collects: 10,000 waypoints on a 0.4 x 0.3 degree grid around the map (which
// covers 0.2 x 0.1 degree), a day's track of 86,400 points wandering over the map, and a
// catalogue of 10,000 definitions in the tropics, none of which shows the position.
constexpr int OWNED_WAYPOINTS = 10000, OWNED_TRACK_POINTS = 86400, OWNED_MAPS = 10000;

void WriteOwnedData(test::TempStore& store) {
  std::vector<uint8_t> waypoints(OWNED_WAYPOINTS * WAYPOINT_SIZE);
  for (int i = 0; i < OWNED_WAYPOINTS; ++i) {
    Waypoint w;
    w.longitude = 13.9f + 0.004f * static_cast<float>(i % 100);
    w.latitude = 50.1f - 0.003f * static_cast<float>(i / 100);
    const std::u16string name = u"Point " + Utf8ToWide(std::to_string(i));
    WideCopy(w.name, WAYPOINT_NAME_UNITS, name);
    EncodeWaypoint(w, &waypoints[static_cast<size_t>(i) * WAYPOINT_SIZE]);
  }
  store.WriteBytes("waypoints.dat", waypoints);

  std::vector<uint8_t> track(OWNED_TRACK_POINTS * TRACK_POINT_SIZE);
  for (int i = 0; i < OWNED_TRACK_POINTS; ++i) {
    const float t = static_cast<float>(i) / OWNED_TRACK_POINTS;
    const TrackPoint p = test::DayTrackPoint(i, 49.95f + 0.03f * std::sin(t * 40.0f),
                                             14.02f + 0.16f * t, 3.0f, 2027);
    EncodeTrackPoint(p, &track[static_cast<size_t>(i) * TRACK_POINT_SIZE]);
  }
  store.WriteBytes("day.trk", track);

  test::AddTropicalMaps(store, OWNED_MAPS);
}

// Loads "\day.trk" through the Track menu and turns the best-map check on, as a user would.
void UseOwnedData(HeadlessUi& hui) {
  std::atomic<bool> loaded{false};
  hui.Post([&] {
    hui.QueueDialogScript(DIALOG_LOAD_FILE, [](HeadlessUi& h, DialogHandle dialog) {
      h.TypeText(dialog, IDC_LOAD_PATH, u"\\day.trk");
      h.PressButton(dialog, IDC_LOAD_OK);
    });
    hui.Command(CMD_TRACK_LOAD);
    loaded.store(true);
  });
  WaitFor([&] { return loaded.load(); }, 20000);
  if (g.trackCount.load() != OWNED_TRACK_POINTS || g.waypointCount.load() != OWNED_WAYPOINTS)
    std::fprintf(stderr, "the owned data did not load (%d track points, %d waypoints)\n",
                 g.trackCount.load(), g.waypointCount.load());
  g.showTrack.store(1);
  g.userSettings.checkBestMap.store(1);
}

// A fresh program in a fresh store: ProgramEntry on this thread (its user-interface thread),
// `control` on a thread of its own, which ends the program with "&Exit" when it returns.
// With `owned`, the store also holds what WriteOwnedData writes, loaded before connecting.
void RunProgram(bool withMap, const std::string& comDevice,
                const std::function<void(HeadlessUi&)>& control, bool owned = false) {
  ResetSharedState();
  test::TempStore store;
  HeadlessUi hui(test::WINDOW_WIDTH, test::WINDOW_HEIGHT);
  test::InstallResources(hui);
  SetUi(&hui);
  store.WriteBytes("ComPorts.txt", std::vector<uint8_t>(comDevice.begin(), comDevice.end()));
  WriteGpsSettings(GpsSettings{0, NMEA, SPEED_4800, 0});
  std::string startMap;
  if (withMap) {
    store.WriteBytes("area.bmp", test::EncodeBmp(test::MakePicture(2000, 1500, 8)));
    MapDefinition d;
    d.calibration = Calibration();
    WideCopy(d.mapFilePath, PATH_UNITS, u"\\area.map");
    WideCopy(d.bitmapPath, PATH_UNITS, u"\\area.bmp");
    std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
    EncodeMapDefinition(d, bytes.data());
    store.WriteBytes("area.map", bytes);
    startMap = store.Path("area.map");
  }
  if (owned) WriteOwnedData(store);
  std::thread controller([&] {
    WaitFor([&] { return hui.WindowCreated(); }, 10000);
    if (owned) UseOwnedData(hui);
    std::atomic<bool> connected{false};
    hui.Post([&] {
      hui.Command(CMD_CONNECT);
      connected.store(true);
    });
    WaitFor([&] { return connected.load(); }, 10000);
    if (g.gpsConnected.load() != 1)
      std::fprintf(stderr, "could not connect %s\n", comDevice.c_str());
    control(hui);
    hui.Post([&] { hui.Command(CMD_EXIT); });
  });
  ProgramEntry(startMap);
  controller.join();
  SetUi(nullptr);
}

// vellomap-sim in its own process on a new pseudo-terminal, standing at a place on the map.
struct SimProcess {
  pid_t pid = 0;
  std::string path;
  SimProcess() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {VELLOMAP_SIM_PROGRAM, "--protocol", "nmea", "--rate", "1",
                          "--position",         "49.97,14.1", nullptr};
    if (posix_spawn(&pid, VELLOMAP_SIM_PROGRAM, &actions, nullptr, const_cast<char* const*>(argv),
                    environ) != 0)
      pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') path += c;
    close(out[0]);
  }
  ~SimProcess() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

// Phases 1, 2 and 2b: the program's CPU over `seconds` once tracking has begun, as a share
// of one core (by schedstat), or -1 when it could not be measured.
double MeasureCpu(bool withMap, int seconds, bool owned = false) {
  SimProcess sim;
  if (sim.pid <= 0 || sim.path.empty()) {
    std::fprintf(stderr, "vellomap-sim did not start\n");
    return -1;
  }
  double share = -1;
  RunProgram(withMap, sim.path, [&](HeadlessUi&) {
    // Tracking has begun once the worker has drawn a fix (with a map), or the parser has one.
    WaitFor(
        [&] {
          return withMap ? g.currentLatitude.load() != NO_POSITION
                         : g.gpsFix.latitude.load() != NO_FIX;
        },
        10000);
    Sleep(2000);  // the start-up work (the first paint of the picture) is over
    const int self = ThisThreadId();
    const int reader = SerialReaderThreadId();
    const auto before = ThreadTimes();
    const uint64_t wakeUpsBefore = SerialReaderWakeUps();
    const auto start = Clock::now();
    Sleep(static_cast<uint32_t>(seconds) * 1000);
    const auto after = ThreadTimes();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const uint64_t wakeUps = SerialReaderWakeUps() - wakeUpsBefore;
    const Spent spent = Between(before, after, self);
    std::printf(
        "%s: %d threads, %.1f s: CPU %.3f %% of one core by stat (%.0f ms), "
        "%.3f %% by schedstat (%.1f ms); goal %s\n",
        owned     ? "tracking with a map, centred, with 10,000 waypoints, a day's track and 10,000 maps"
        : withMap ? "tracking with a map, centred"
                  : "connected without a map",
        static_cast<int>(spent.runByThread.size()), wall, 100.0 * spent.statSeconds / wall,
        spent.statSeconds * 1e3, 100.0 * spent.runSeconds / wall, spent.runSeconds * 1e3,
        owned ? "<= 2 x without them" : withMap ? "<= 1 %" : "<= 0.2 %");
    share = spent.runSeconds / wall;
    // The threads by what they are: the user-interface thread is the process's first; the
    // creation handler starts the worker, the ticker, the map check and the keep-awake
    // thread in this order, and the connect the reader and then the parser.
    std::map<int, std::string> names;
    names[static_cast<int>(getpid())] = "user interface (headless message loop)";
    const char* order[] = {"position worker", "ticker", "map check", "keep-awake"};
    int next = 0;
    for (const auto& [tid, run] : spent.runByThread)
      if (tid != static_cast<int>(getpid()) && tid < reader && next < 4) names[tid] = order[next++];
    for (const auto& [tid, run] : spent.runByThread)
      if (tid == reader)
        names[tid] = "serial reader";
      else if (tid > reader && reader != 0)
        names[tid] = "NMEA parser";
    std::vector<std::pair<double, int>> byThread;
    for (const auto& [tid, run] : spent.runByThread) byThread.emplace_back(run, tid);
    std::sort(byThread.rbegin(), byThread.rend());
    for (const auto& [run, tid] : byThread)
      std::printf("    %-40s %.3f %% (%.1f ms), %.0f wake-ups a second\n",
                  (names.count(tid) ? names[tid] : std::to_string(tid)).c_str(), 100.0 * run / wall,
                  run * 1e3, spent.wakeUpsByThread.at(tid) / wall);
    std::printf("    serial reader wake-ups: %.1f a second\n", wakeUps / wall);
  }, owned);
  return share;
}

// ---- phase 3: fix to screen ----

// The window pixel of the cross's centre for picture pixel (x, y) at 100 %, scrolled to
// (scrollX, scrollY): one pixel up and left of the picture pixel's place.
std::pair<int32_t, int32_t> CrossCentre(int32_t x, int32_t y, int32_t scrollX, int32_t scrollY) {
  return {x - scrollX - 1, y - scrollY - 1};
}

bool CrossAt(HeadlessUi& hui, std::pair<int32_t, int32_t> at) {
  const Colour c = hui.Pixel(at.first, at.second);
  return c == POSITION_INNER_COLOUR || c == POSITION_INNER_BLINK_COLOUR;
}

std::string RmcAt(float latitude, float longitude, int second) {
  char time[16];
  std::snprintf(time, sizeof time, "1200%02d.00", second % 60);
  return sim::NmeaSentence("GPRMC," + std::string(time) + ",A," + sim::NmeaLatitude(latitude) +
                           "," + sim::NmeaLongitude(longitude) + ",0.0,0.0,211226,,,A");
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void MeasureLatency(int samples) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return;
  }
  const std::string slave = ptsname(master);
  // Two places 60 pixels apart in the window: the cross moves from one to the other.
  constexpr int32_t SCROLL_X = 900, SCROLL_Y = 350;
  const float latitude = 49.97f, longitudes[2] = {14.1f, 14.106f};
  std::pair<int32_t, int32_t> crosses[2];
  for (int k = 0; k < 2; ++k) {
    int32_t x = 0, y = 0;
    PositionToPixel(Calibration(), longitudes[k], latitude, x, y);
    crosses[k] = CrossCentre(x, y, SCROLL_X, SCROLL_Y);
  }

  std::vector<double> latencies, cpu;
  RunProgram(true, slave, [&](HeadlessUi& hui) {
    const int self = ThisThreadId();
    // The view kept still, so that each fix moves the cross instead of the map.
    g.centreOnPosition.store(0);
    g.mapView.scrollX.store(SCROLL_X);
    g.mapView.scrollY.store(SCROLL_Y);
    uint32_t seed = 7;
    for (int n = 0; n <= samples; ++n) {
      const int k = n % 2;
      const std::string sentence = RmcAt(latitude, longitudes[k], n);
      // Somewhere in the worker's half-second cycle.
      seed = seed * 1103515245u + 12345u;
      Sleep(600 + (seed >> 16) % 500);
      const auto before = ThreadTimes();
      const auto written = Clock::now();
      if (write(master, sentence.data(), sentence.size()) != static_cast<ssize_t>(sentence.size()))
        std::fprintf(stderr, "short write\n");
      const bool drawn =
          WaitFor([&] { return CrossAt(hui, crosses[k]) && !CrossAt(hui, crosses[1 - k]); }, 5000);
      const double latency = std::chrono::duration<double>(Clock::now() - written).count();
      const Spent spent = Between(before, ThreadTimes(), self);
      if (!drawn) {
        std::fprintf(stderr, "sample %d: the cross did not move\n", n);
        continue;
      }
      if (n == 0) continue;  // the first fix also scrolls and paints the whole view
      latencies.push_back(latency * 1e3);
      cpu.push_back(spent.runSeconds * 1e3);
    }
  });
  close(master);
  if (latencies.empty()) return;
  std::printf(
      "fix to screen, %zu samples: median latency %.0f ms (min %.0f, max %.0f; goal "
      "<= 530 ms); program CPU in between: median %.2f ms (max %.2f; goal < 5 ms)\n",
      latencies.size(), Median(latencies), *std::min_element(latencies.begin(), latencies.end()),
      *std::max_element(latencies.begin(), latencies.end()), Median(cpu),
      *std::max_element(cpu.begin(), cpu.end()));
}

}  // namespace
}  // namespace vm

int main(int argc, char** argv) {
  int seconds = 60, samples = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(1, std::atoi(argv[i + 1]));
  }
  const double plain = vm::MeasureCpu(true, seconds);
  vm::MeasureCpu(false, seconds);
  const double owned = vm::MeasureCpu(true, seconds, true);
  if (plain > 0 && owned >= 0)
    std::printf("tracking with what a user owns against an empty store: ratio %.2f (goal <= 2)\n",
                owned / plain);
  vm::MeasureLatency(samples);
  return 0;
}
