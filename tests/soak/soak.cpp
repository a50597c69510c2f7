// vellomap-soak: an accelerated day of driving. The real program (ProgramEntry on the headless
// backend, with its position worker, ticker, map check, keep-awake and link threads) runs over
// the demo store, with a simulated NMEA receiver on a pseudo-terminal driving the demo route
// (the valley road across the catalogue's four maps) many times faster than a car would. Recording
// is on, "Center my position" and the best-map switch are on, a target is set and the voice
// speaks its distance (the headless backend records the sound instead of playing it). The
// user's commands come at random moments: zoom, drag, track save and load, waypoint create and
// delete, way edits, a playback started and ended by a tap, disconnect and connect, and the
// receiver dropped (the simulator stopped and its pseudo-terminal closed, as a receiver
// unplugged) and back (a new one, its port written into "ComPorts.txt" before the connect).
//
// Time: the program's own timings (the worker's 500 ms cycle, the 100 ms ticks) stay real; the
// receiver drives `factor` times faster than the reference speed of a car on the valley road.
// A simulated hour is an hour of driving at the reference speed: real seconds x factor / 3600.
//
// Checked all along:
//   - every user-interface step answers within 10 s (one still running after 30 s is a hang:
//     the step log is printed and the program aborts);
//   - the worker keeps cycling (g.blinkPhase flips) whenever its gates are open, and its gates
//     do not stay shut while the receiver is connected and no playback runs;
//   - every committed track point stays in the track, unchanged, until a load or a clear
//     replaces it; each saved .trk file holds the committed points at its save (20 bytes each)
//     and stays as it was saved;
//   - "\waypoints.dat" holds exactly the waypoints created minus those deleted, in order;
//   - a receiver dropped while connected is noticed: "GPS reciver was disconnected !!!" once
//     and the link closed within 10 s;
//   - the best-map switch shows each of the catalogue's maps: how often each was shown is
//     counted, and a map the run drove over long enough (once round the route, and 100 s on
//     the map's own area, some fourteen looks of the 7 s map check) but never showed fails;
//   - every file of the store is whole: its size a multiple of its record size, no temporary
//     file of an atomic replace left behind;
//   - resident memory (/proc/self/statm) stays flat: growth under 1 MB per simulated hour after
//     the first (the backend's own log of recorded sounds subtracted; not judged under
//     ThreadSanitizer, whose own memory grows with the run).
// Prints a summary and exits non-zero on any failure.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "geo/geodesic.h"
#include "gps/gps_settings.h"
#include "maps/map_picture.h"
#include "navdata/unsaved_data.h"
#include "platform/files.h"
#include "platform/headless/headless_ui.h"
#include "platform/threads.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "resources/templates.h"
#include "shell/main_window.h"
#include "tests/test_support.h"
#include "tools/demo/demo_store.h"
#include "tools/sim/sim_core.h"

// LeakSanitizer runs at the end; a small quarantine keeps AddressSanitizer's own hold on
// freed memory from looking like growth. ASAN_OPTIONS still overrides these.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

namespace vm::soak {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's runtime (GCC ships no header for it): its allocator's live bytes.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool UNDER_THREAD_SANITIZER = true;
#else
constexpr bool UNDER_THREAD_SANITIZER = false;
#endif

// ---- bounds and rates ----
constexpr double STEP_LIMIT_SECONDS = 10.0;  // a user-interface step answers within this
constexpr double HANG_SECONDS = 30.0;        // a step still running after this is a hang
// The worker flips blinkPhase after every processed cycle (500 ms and the rests, plus a few
// seconds when it speaks): this much open-gate time without a flip means it is stuck.
constexpr double WORKER_STUCK_SECONDS = 10.0;
// The worker's gates (workerPaused, the view lock) shut this long while connected with no
// playback running: something kept them shut.
constexpr double GATES_SHUT_SECONDS = 30.0;
// A car on the valley road: 50 km/h.
constexpr double REFERENCE_SPEED_KNOTS = 27.0;
// Memory may grow this much per simulated hour after the first.
constexpr double GROWTH_LIMIT_BYTES_PER_HOUR = 1024.0 * 1024.0;
// Saved track files are named soak-0.trk ... soak-7.trk, over and over.
constexpr int TRACK_FILE_NAMES = 8;
// Waypoints are created up to this many and deleted below it.
constexpr size_t MOST_WAYPOINTS = 14;
// A map is judged once the receiver has spent this long (real seconds) on its area: the map
// check looks every 7 s, and the driver's disconnects, drags and playbacks shut it out for a
// part of the time, so that a map the switch works for is shown long before.
constexpr double MAP_JUDGE_SECONDS = 100.0;
constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;
const std::u16string RECEIVER_LOST_TEXT = u"GPS reciver was disconnected !!!";

// The most detailed demo map whose area holds the position (the maps run from coarse to
// detailed), or -1.
int DemoMapAt(const demo::LatLon& p) {
  int found = -1;
  const std::vector<demo::DemoMap>& maps = demo::DemoMaps();
  for (size_t m = 0; m < maps.size(); ++m)
    if (p.latitude > maps[m].south && p.latitude < maps[m].north && p.longitude > maps[m].west &&
        p.longitude < maps[m].east)
      found = static_cast<int>(m);
  return found;
}

// The route as the simulator drives it, closed back to its first point: its length (metres)
// and, for each demo map, the metres of it on that map's own area (where it is the most
// detailed map).
struct RouteShare {
  double length = 0;
  std::vector<double> onMap;
};
RouteShare ShareOfRoute() {
  RouteShare share;
  share.onMap.assign(demo::DemoMaps().size(), 0.0);
  const std::vector<demo::LatLon>& route = demo::DemoRoute();
  for (size_t i = 0; i < route.size(); ++i) {
    const demo::LatLon a = route[i], b = route[(i + 1) % route.size()];
    const double leg =
        GeodesicDistance(static_cast<float>(a.latitude), static_cast<float>(a.longitude),
                         static_cast<float>(b.latitude), static_cast<float>(b.longitude));
    share.length += leg;
    const int steps = std::max(1, static_cast<int>(leg / 20.0));  // every 20 m or so
    for (int k = 0; k < steps; ++k) {
      const double t = (k + 0.5) / steps;
      const int m = DemoMapAt({a.latitude + (b.latitude - a.latitude) * t,
                               a.longitude + (b.longitude - a.longitude) * t});
      if (m >= 0) share.onMap[static_cast<size_t>(m)] += leg / steps;
    }
  }
  return share;
}

struct Options {
  double simulatedHours = 1.0;
  double factor = 72.0;   // the receiver's speed over the reference speed
  double fixRate = 10.0;  // fixes a second
  uint32_t seed = 1;
  bool verbose = false;
};

void Usage() {
  std::fprintf(stderr,
               "usage: vellomap-soak [--hours H] [--factor F] [--rate FIXES] [--seed N] "
               "[--verbose]\n"
               "  --hours H     simulated hours to drive (default 1)\n"
               "  --factor F    the receiver drives F times the reference speed of %.0f knots "
               "(default 72)\n"
               "  --rate FIXES  fixes a second (default 10)\n"
               "  --seed N      the seed of the random commands (default 1)\n",
               REFERENCE_SPEED_KNOTS);
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](double& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      out = std::strtod(argv[++i], &end);
      return end && *end == 0 && out > 0;
    };
    double v = 0;
    if (a == "--hours" && value(v)) {
      o.simulatedHours = v;
    } else if (a == "--factor" && value(v)) {
      o.factor = v;
    } else if (a == "--rate" && value(v)) {
      o.fixRate = v;
    } else if (a == "--seed" && value(v)) {
      o.seed = static_cast<uint32_t>(v);
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      return false;
    }
  }
  return true;
}

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The bytes the heap has handed out and not had back (glibc's count; under AddressSanitizer
// its allocator's, whose resident size also holds its quarantine and shadow). Beside the resident
// size it tells live allocations that grow from a heap that only holds on to freed pages.
double HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<double>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
#endif
}

std::vector<uint8_t> ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The headless backend builds its dialogs and menus from resources/.
void InstallResources(HeadlessUi& hui) {
  hui.SetTemplateSource(&FindDialogTemplate, [](int id) -> const std::vector<MenuButtonTemplate>* {
    const std::vector<MenuButtonTemplate>& bar = MenuBarTemplate(id);
    return bar.empty() ? nullptr : &bar;
  });
}

// The committed track points as their file records.
std::vector<uint8_t> CommittedTrackBytes() {
  auto lock = LockTrackArrays();
  const size_t count =
      std::min(static_cast<size_t>(std::max(0, g.trackCount.load())), g.trackPoints.size());
  std::vector<uint8_t> bytes(count * TRACK_POINT_SIZE);
  for (size_t i = 0; i < count; ++i)
    EncodeTrackPoint(g.trackPoints[i], &bytes[i * TRACK_POINT_SIZE]);
  return bytes;
}

bool StartsWith(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& prefix) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// The slope of the least-squares line through (x, y) points.
double Slope(const std::vector<std::pair<double, double>>& points) {
  if (points.size() < 2) return 0;
  double mx = 0, my = 0;
  for (const auto& [x, y] : points) mx += x, my += y;
  mx /= static_cast<double>(points.size());
  my /= static_cast<double>(points.size());
  double sxy = 0, sxx = 0;
  for (const auto& [x, y] : points) sxy += (x - mx) * (y - my), sxx += (x - mx) * (x - mx);
  return sxx > 0 ? sxy / sxx : 0;
}

class Soak {
 public:
  Soak(const Options& o, test::TempStore& store, HeadlessUi& hui)
      : options_(o), store_(store), hui_(hui), rng_(o.seed) {
    for (const demo::DemoPlace& p : demo::DemoWaypoints()) waypoints_.push_back(p.name);
  }

  // ---- the receiver ----
  bool StartReceiver() {
    sim::Options s;
    s.protocol = sim::Protocol::Nmea;
    for (const demo::LatLon& p : demo::DemoRoute()) s.route.push_back({p.latitude, p.longitude});
    s.speed = REFERENCE_SPEED_KNOTS * options_.factor;
    s.rate = options_.fixRate;
    s.baud = 38400;  // ten fixes of RMC and GGA a second need more than 4800 bit/s
    auto receiver = std::make_unique<sim::Simulator>(s);
    std::string error;
    if (!receiver->Open(error)) {
      Fail("receiver", "the simulator does not open: " + error);
      return false;
    }
    // COM1: is the receiver; every other port names a device that does not exist.
    std::string ports = receiver->Path() + "\n";
    for (int com = 2; com <= 8; ++com)
      ports += store_.Path("no-such-port-" + std::to_string(com)) + "\n";
    store_.WriteBytes("ComPorts.txt", std::vector<uint8_t>(ports.begin(), ports.end()));
    receiver->Start();
    {
      std::lock_guard lock(receiverMutex_);
      receiver_ = std::move(receiver);
    }
    receiverRunning_.store(true);
    return true;
  }

  void StopReceiver() {
    receiverRunning_.store(false);
    std::unique_ptr<sim::Simulator> receiver;
    {
      std::lock_guard lock(receiverMutex_);
      receiver = std::move(receiver_);
    }
    if (receiver) {
      sentencesBefore_ += receiver->SentencesSent();
      receiver->Stop();
    }
  }

  // ---- the run: the driver thread ----
  void Drive() {
    start_ = Clock::now();
    const double realSeconds = options_.simulatedHours * 3600.0 / options_.factor;
    std::thread monitor([this] { Monitor(); });
    Setup();
    double nextCheck = 0, nextReport = 1.0;
    while (!failed_.load() && SecondsSince(start_) < realSeconds) {
      // A random moment: up to two seconds between the commands.
      SleepMs(std::uniform_int_distribution<int>(100, 2000)(rng_));
      RandomAction();
      if (SecondsSince(start_) >= nextCheck) {
        OnUi("check", [this] { Check(); });
        nextCheck = SecondsSince(start_) + 3.0;
      }
      const double hours = SimulatedHours();
      if (hours >= nextReport) {
        std::printf(
            "soak: %.1f simulated hours, %.0f s, resident %.1f MB, %d track points, %zu "
            "waypoints\n",
            hours, SecondsSince(start_), ResidentBytes() / 1048576.0, g.trackCount.load(),
            waypoints_.size());
        std::fflush(stdout);
        nextReport += 1.0;
      }
    }
    if (!failed_.load()) OnUi("check", [this] { Check(); });
    endSeconds_ = SecondsSince(start_);
    endHours_ = SimulatedHours();
    endResident_ = ResidentBytes();
    endSoundBytes_ = soundBytes_.load();
    endTrack_ = g.trackCount.load();
    // A playback or a mode must not outlive the run.
    if (g.commandsEnabled.load() == 0) OnUi("tap", [this] { Tap(120, 120); });
    monitorStop_.store(true);
    monitor.join();
    Count("exit");
    OnUi("exit", [this] {
      DiscardUnsavedTrack();
      DiscardUnsavedWay();
      hui_.Command(CMD_EXIT);
    });
  }

  // ---- the summary ----
  int Summary(int programCode) {
    if (programCode != 0) Fail("shutdown", "the program returned " + std::to_string(programCode));
    if (RunningPermanentThreads() != 0)
      Fail("shutdown", std::to_string(RunningPermanentThreads()) + " threads still running");
    if (g.playbackIdle.load() != 1) Fail("shutdown", "a playback still runs");
    const double hours = endHours_;
    const int sounds = soundCount_.load();
    if (endSeconds_ > 120 && sounds == 0) Fail("voice", "no distance was spoken in the whole run");
    JudgeMaps();

    std::printf("\n==== soak summary ====\n");
    std::printf(
        "simulated hours:   %.2f (hours of driving at %.0f knots; the receiver drove at "
        "%.0f knots, %.0f x)\n",
        hours, REFERENCE_SPEED_KNOTS, REFERENCE_SPEED_KNOTS * options_.factor, options_.factor);
    std::printf("real seconds:      %.0f\n", endSeconds_);
    std::printf("fix rate:          %.0f a second, %d sentences sent\n", options_.fixRate,
                sentencesBefore_ + CurrentSentences());
    std::printf("resident memory:   start %.2f MB (after the set-up), end %.2f MB, peak %.2f MB\n",
                startResident_ / 1048576.0, endResident_ / 1048576.0, peakResident_ / 1048576.0);
    std::printf("recorded sounds:   %d, %.2f MB held by the backend's log\n", sounds,
                endSoundBytes_ / 1048576.0);
    if (UNDER_THREAD_SANITIZER) {
      std::printf(
          "memory growth:     not judged under ThreadSanitizer (its own shadow and "
          "history grow); %.2f MB at %.2f h, %.2f MB at the end\n",
          baseResident_ / 1048576.0, baseHours_, endResident_ / 1048576.0);
    } else if (baseHours_ > 0 && hours - baseHours_ >= 1.0) {
      const double growth =
          (static_cast<double>(endResident_) - static_cast<double>(baseResident_)) -
          (static_cast<double>(endSoundBytes_) - static_cast<double>(baseSoundBytes_));
      const double endToEnd = growth / (hours - baseHours_);
      // The slope of a least-squares line through the samples: one late jump of the
      // allocator's pools weighs less than in the end-to-end figure.
      const double perHour = Slope(samples_);
      std::printf(
          "memory growth:     %.1f KB per simulated hour after hour %.2f (least "
          "squares over %zu samples; end to end %.1f KB/h: %.2f MB at %.2f h, %.2f MB at "
          "%.2f h; sounds subtracted)\n",
          perHour / 1024.0, baseHours_, samples_.size(), endToEnd / 1024.0,
          baseResident_ / 1048576.0, baseHours_, endResident_ / 1048576.0, hours);
      if (!heapSamples_.empty())
        std::printf(
            "heap in use:       %.1f KB per simulated hour (least squares), %.2f MB at "
            "%.2f h, %.2f MB at the end\n",
            Slope(heapSamples_) / 1024.0, heapSamples_.front().second / 1048576.0,
            heapSamples_.front().first, heapSamples_.back().second / 1048576.0);
      // Under AddressSanitizer the resident size grows with the sanitizer's own pools: the
      // heap's live bytes are judged there instead.
      const double judged = UNDER_ADDRESS_SANITIZER ? Slope(heapSamples_) : perHour;
      if (judged > GROWTH_LIMIT_BYTES_PER_HOUR)
        Fail("memory",
             std::string(UNDER_ADDRESS_SANITIZER ? "the heap in use" : "resident memory") +
                 " grew " + std::to_string(judged / 1024.0) + " KB per simulated hour");
    } else {
      std::printf("memory growth:     not judged (less than one simulated hour after the first)\n");
    }
    std::printf("worker cycles:     %d (blinkPhase flips seen)\n", flips_.load());
    std::printf("track:             %d committed points at the end, %d saves checked, %d loads\n",
                endTrack_, savesChecked_, loadsChecked_);
    std::printf("waypoints:         %zu at the end (%d created, %d deleted)\n", waypoints_.size(),
                created_, deleted_);
    std::printf("slowest step:      %.0f ms (%s)\n", slowestStep_ * 1000, slowestName_.c_str());
    std::printf("receiver dropped:  %d times while connected, each reported once\n",
                dropsReported_);
    std::printf(
        "maps shown:        (the route driven %.1f times; real seconds on each map's area)\n",
        routeDrives_);
    for (size_t m = 0; m < demo::DemoMaps().size(); ++m)
      std::printf(
          "  %-10s %5d x   %6.0f s on its area%s\n", demo::DemoMaps()[m].name, mapShown_[m].load(),
          secondsOnMap_[m],
          secondsOnMap_[m] >= MAP_JUDGE_SECONDS && routeDrives_ >= 1.0 ? "" : " (not judged)");
    std::map<std::string, int> boxes;
    for (const MessageBoxRecord& b : hui_.MessageBoxes())
      ++boxes["'" + WideToUtf8(b.caption) + "': " + WideToUtf8(b.text.substr(0, 50))];
    std::printf("message boxes:\n");
    for (const auto& [text, count] : boxes) std::printf("  %4d x %s\n", count, text.c_str());
    std::printf("commands:\n");
    for (const auto& [name, count] : counts_) std::printf("  %-22s %d\n", name.c_str(), count);
    std::printf("failures:          %zu\n", failures_.size());
    for (const std::string& f : failures_) std::printf("  %s\n", f.c_str());
    std::printf(failures_.empty() ? "soak passed\n" : "soak FAILED\n");
    std::fflush(stdout);
    return failures_.empty() ? 0 : 1;
  }

 private:
  double SimulatedHours() const { return SecondsSince(start_) * options_.factor / 3600.0; }

  int CurrentSentences() {
    std::lock_guard lock(receiverMutex_);
    return receiver_ ? receiver_->SentencesSent() : 0;
  }

  void Fail(const std::string& kind, const std::string& message) {
    std::lock_guard lock(failMutex_);
    char at[64];
    std::snprintf(at, sizeof at, "[%.0f s, %.2f h] ", SecondsSince(start_), SimulatedHours());
    failures_.push_back(at + kind + ": " + message);
    std::fprintf(stderr, "soak: FAILURE %s\n", failures_.back().c_str());
    failed_.store(true);
  }

  void Count(const std::string& name) { ++counts_[name]; }

  // Each map must have been shown when the run drove the route once and spent long enough on
  // its area for the map check to have looked there many times.
  void JudgeMaps() {
    const RouteShare share = ShareOfRoute();
    const double speed = REFERENCE_SPEED_KNOTS * options_.factor * METRES_PER_SECOND_PER_KNOT;
    routeDrives_ = share.length > 0 ? endSeconds_ * speed / share.length : 0;
    for (size_t m = 0; m < share.onMap.size(); ++m) {
      secondsOnMap_[m] = routeDrives_ * share.onMap[m] / speed;
      if (routeDrives_ >= 1.0 && secondsOnMap_[m] >= MAP_JUDGE_SECONDS && mapShown_[m].load() == 0)
        Fail("maps", std::string("the ") + demo::DemoMaps()[m].name +
                         " map was never shown, though the receiver spent " +
                         std::to_string(static_cast<int>(secondsOnMap_[m])) + " s on it");
    }
  }

  // The boxes that said the receiver was lost, so far.
  int LostBoxes() {
    int count = 0;
    for (const MessageBoxRecord& b : hui_.MessageBoxes()) count += b.text == RECEIVER_LOST_TEXT;
    return count;
  }

  // Counts a map each time the open picture becomes that map's (a zoom reopens the same
  // picture: not counted again). The monitor thread's.
  void CountShownMap(std::u16string& last) {
    const std::u16string path = OpenPicturePath();
    if (path.empty() || path == last) return;
    last = path;
    if (options_.verbose) {
      std::lock_guard lock(logMutex_);
      std::printf("%8.1f s map shown: %s\n", SecondsSince(start_), WideToUtf8(path).c_str());
    }
    for (size_t m = 0; m < demo::DemoMaps().size(); ++m)
      if (path == demo::DemoMaps()[m].bmpPath) mapShown_[m].fetch_add(1);
  }

  void Log(const std::string& line) {
    std::lock_guard lock(logMutex_);
    log_.push_back(line);
    while (log_.size() > 60) log_.pop_front();
    if (options_.verbose) std::printf("%s\n", line.c_str());
  }

  void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // Runs `work` on the user-interface thread, posted into its message loop, and waits for it:
  // over 10 s is a failure, over 30 s a hang that ends the program with the log.
  void OnUi(const std::string& name, std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    const Clock::time_point posted = Clock::now();
    hui_.Post([work, done] {
      work();
      done->store(true);
    });
    while (!done->load()) {
      if (SecondsSince(posted) > HANG_SECONDS) {
        std::lock_guard lock(logMutex_);
        std::fprintf(stderr,
                     "\nsoak: HANG: step '%s' has not returned after %.0f s; the last "
                     "steps:\n",
                     name.c_str(), HANG_SECONDS);
        for (const std::string& line : log_) std::fprintf(stderr, "  %s\n", line.c_str());
        std::fflush(stderr);
        std::abort();
      }
      SleepMs(2);
    }
    const double seconds = SecondsSince(posted);
    char line[160];
    std::snprintf(line, sizeof line,
                  "%8.1f s %-16s %6.0f ms  track %d, way %d, connected %d, worker cycles %d",
                  SecondsSince(start_), name.c_str(), seconds * 1000, g.trackCount.load(),
                  g.wayCount.load(), g.gpsConnected.load(), flips_.load());
    Log(line);
    if (seconds > slowestStep_) slowestStep_ = seconds, slowestName_ = name;
    if (seconds > STEP_LIMIT_SECONDS)
      Fail("slow step", "'" + name + "' took " + std::to_string(seconds) + " s");
  }

  // ---- user-interface steps (run inside OnUi) ----
  int Coordinate(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(uiRng_); }
  void Tap(int x, int y) {
    hui_.StylusDown(x, y);
    hui_.StylusUp(x, y);
  }
  // A point of the map area: clear of the status box and of the menu bar.
  void TapOnMap() { Tap(Coordinate(30, 210), Coordinate(40, 240)); }

  // The user answers "Discard" to "Save the track?": recording is stopped first (the load
  // stops it anyway), so that no point the worker commits meanwhile changes whether it is
  // asked. User-interface thread.
  void DiscardUnsavedTrack() {
    hui_.Command(CMD_TRACK_STOP);
    if (TrackUnsaved()) hui_.QueueMessageBoxAnswer(IDNO);
  }
  // The same for "Save the way?"; only the user-interface thread changes the way.
  void DiscardUnsavedWay() {
    if (WayUnsaved()) hui_.QueueMessageBoxAnswer(IDNO);
  }

  void TypeInLoadDialog(const std::u16string& path) {
    hui_.QueueDialogScript(DIALOG_LOAD_FILE, [path](HeadlessUi& h, DialogHandle d) {
      h.TypeText(d, IDC_LOAD_PATH, path);
      h.PressButton(d, IDC_LOAD_OK);
    });
  }

  // ---- set-up ----
  void Setup() {
    Count("connect");
    OnUi("setup", [this] {
      if (g.mapCalibrated.load() != 1) Fail("setup", "the region map did not open calibrated");
      if (g.centreOnPosition.load() != 1) hui_.Command(CMD_CENTER_POSITION);
      if (g.userSettings.checkBestMap.load() != 1) Fail("setup", "the best map is not on");
      hui_.Command(CMD_CONNECT);
      if (g.gpsConnected.load() != 1) Fail("setup", "the receiver does not connect");
      TypeInLoadDialog(demo::DEMO_WAY_PATH);
      DiscardUnsavedWay();
      hui_.Command(CMD_WAY_LOAD);
      hui_.Command(CMD_TRACK_START);
    });
    // The first fixes, then a target tapped on the map, for the voice to speak its distance.
    SleepMs(3000);
    SetTarget();
    OnUi("check", [this] { Check(); });
    startResident_ = ResidentBytes();
  }

  void SetTarget() {
    Count("set target");
    OnUi("set target", [this] {
      hui_.Command(CMD_SET_TARGET);
      if (g.placingTarget.load() == 1) TapOnMap();
      if (g.placingTarget.load() == 1) hui_.Command(CMD_CLEAR_TARGET);
    });
  }

  // ---- the random commands ----
  void RandomAction() {
    uiRng_.seed(rng_());
    const int pick = std::uniform_int_distribution<int>(0, 99)(rng_);
    if (g.targetSet.load() == 0 && pick < 50) {
      SetTarget();
    } else if (pick < 18) {
      Count("zoom");
      static const int zooms[] = {CMD_ZOOM_25, CMD_ZOOM_50, CMD_ZOOM_100, CMD_ZOOM_200,
                                  CMD_ZOOM_400};
      const int zoom = zooms[std::uniform_int_distribution<int>(0, 4)(rng_)];
      OnUi("zoom", [this, zoom] { hui_.Command(zoom); });
    } else if (pick < 32) {
      Count("drag");
      OnUi("drag", [this] {
        const int x = Coordinate(30, 210), y = Coordinate(40, 240);
        const int dx = Coordinate(-80, 80), dy = Coordinate(-80, 80);
        hui_.StylusDown(x, y);
        for (int i = 1; i <= 4; ++i) hui_.StylusMove(x + dx * i / 4, y + dy * i / 4);
        hui_.StylusUp(x + dx, y + dy);
      });
    } else if (pick < 44) {
      SaveTrack();
    } else if (pick < 49) {
      LoadTrack();
    } else if (pick < 59) {
      if (waypoints_.size() < MOST_WAYPOINTS && Coordinate(0, 2) != 0)
        CreateWaypoint();
      else
        DeleteWaypoint();
    } else if (pick < 69) {
      EditWay();
    } else if (pick < 75) {
      Playback();
    } else if (pick < 85) {
      Reconnect();
    } else if (pick < 90) {
      DropReceiver();
    } else {
      // The driver only watches: the program runs on its own for a while.
      Count("watch");
      SleepMs(std::uniform_int_distribution<int>(1000, 5000)(rng_));
    }
  }

  void SaveTrack() {
    Count("track save");
    const int slot = trackSaves_++ % TRACK_FILE_NAMES;
    const std::u16string path = u"\\soak-" + Utf8ToWide(std::to_string(slot)) + u".trk";
    OnUi("track save", [this, path] {
      const std::vector<uint8_t> before = CommittedTrackBytes();
      // With no point the command asks for no name, and an answer queued for it would name
      // the file of the next save instead.
      if (before.empty()) return;
      hui_.QueueSaveFileName(path);
      hui_.Command(CMD_TRACK_SAVE);
      const std::vector<uint8_t> after = CommittedTrackBytes();
      const std::vector<uint8_t> file = ReadHost(HostPath(path.c_str()));
      // The committed points at the moment of the save: at least those before the command,
      // at most those after it, and the same points.
      if (file.size() % TRACK_POINT_SIZE != 0 || file.size() < before.size() ||
          file.size() > after.size() || !StartsWith(after, file)) {
        Fail("track save", WideToUtf8(path) + " holds " + std::to_string(file.size()) +
                               " bytes; the track held " + std::to_string(before.size()) +
                               " before the save and " + std::to_string(after.size()) +
                               " after it, or the points differ");
        return;
      }
      saved_[path] = file;
      ++savesChecked_;
    });
  }

  void LoadTrack() {
    if (saved_.empty()) return;
    Count("track load");
    auto it = saved_.begin();
    std::advance(it,
                 std::uniform_int_distribution<int>(0, static_cast<int>(saved_.size()) - 1)(rng_));
    const std::u16string path = it->first;
    OnUi("track load", [this, path] {
      TypeInLoadDialog(path);
      DiscardUnsavedTrack();
      hui_.Command(CMD_TRACK_LOAD);
      const std::vector<uint8_t> track = CommittedTrackBytes();
      if (track != saved_[path])
        Fail("track load", WideToUtf8(path) + ": the track holds " + std::to_string(track.size()) +
                               " bytes of points, not the file's " +
                               std::to_string(saved_[path].size()));
      ++loadsChecked_;
      // The loaded track is the one that grows from now on.
      track_ = track;
      hui_.Command(CMD_TRACK_START);
    });
  }

  void CreateWaypoint() {
    Count("waypoint create");
    const std::u16string name = u"Soak " + Utf8ToWide(std::to_string(++waypointNames_));
    OnUi("waypoint create", [this, name] {
      hui_.Command(CMD_WAYPOINT_CREATE);
      if (g.placingWaypoint.load() != 1) return;  // the view was busy: the command is dropped
      hui_.QueueDialogScript(DIALOG_WAYPOINT_NAME, [name](HeadlessUi& h, DialogHandle d) {
        h.TypeText(d, IDC_WAYPOINT_NAME, name);
        h.PressButton(d, IDC_WAYPOINT_NAME_OK);
      });
      const int32_t before = g.waypointCount.load();
      TapOnMap();
      if (g.waypointCount.load() == before + 1) {
        waypoints_.push_back(name);
        ++created_;
      } else {
        Fail("waypoint create", "the count went from " + std::to_string(before) + " to " +
                                    std::to_string(g.waypointCount.load()));
      }
      CheckWaypoints();
    });
  }

  void DeleteWaypoint() {
    if (waypoints_.empty()) return;
    Count("waypoint delete");
    const int index =
        std::uniform_int_distribution<int>(0, static_cast<int>(waypoints_.size()) - 1)(rng_);
    OnUi("waypoint delete", [this, index] {
      auto shown = std::make_shared<std::vector<std::u16string>>();
      hui_.QueueDialogScript(DIALOG_WAYPOINTS_LIST, [index, shown](HeadlessUi& h, DialogHandle d) {
        *shown = h.ListItems(d, IDC_WAYPOINTS_LIST);
        h.ListSetSelection(d, IDC_WAYPOINTS_LIST, index);
        h.PressButton(d, IDC_WAYPOINTS_SELECT);
      });
      hui_.Command(CMD_WAYPOINT_DELETE);
      if (shown->size() != waypoints_.size()) {
        Fail("waypoint delete", "the list showed " + std::to_string(shown->size()) +
                                    " waypoints, not " + std::to_string(waypoints_.size()));
        return;
      }
      waypoints_.erase(waypoints_.begin() + index);
      ++deleted_;
      CheckWaypoints();
    });
  }

  void EditWay() {
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng_);
    if (kind < 5) {
      Count("way draw");
      OnUi("way draw", [this] {
        hui_.Command(CMD_WAY_START);
        const int32_t before = g.wayCount.load();
        const int taps = Coordinate(1, 4);
        for (int i = 0; i < taps; ++i) TapOnMap();
        if (Coordinate(0, 2) == 0 && g.wayCount.load() > 0) hui_.Command(CMD_WAY_UNDO);
        hui_.Command(CMD_WAY_STOP);
        if (g.wayCount.load() > before + taps)
          Fail("way draw", std::to_string(taps) + " taps took the way from " +
                               std::to_string(before) + " to " + std::to_string(g.wayCount.load()) +
                               " vertices");
      });
    } else if (kind < 7) {
      Count("way save");
      OnUi("way save", [this] {
        if (g.wayCount.load() == 0) return;  // no name asked: none is queued
        hui_.QueueSaveFileName(std::u16string(u"\\soak.way"));
        hui_.Command(CMD_WAY_SAVE);
        const std::vector<uint8_t> file = ReadHost(HostPath(u"\\soak.way"));
        if (file.size() != 8u * static_cast<size_t>(g.wayCount.load()))
          Fail("way save", "\\soak.way holds " + std::to_string(file.size()) + " bytes for " +
                               std::to_string(g.wayCount.load()) + " vertices");
        waySaved_ = true;
      });
    } else if (kind < 9) {
      Count("way load");
      const std::u16string path =
          waySaved_ && Coordinate(0, 1) == 0 ? u"\\soak.way" : demo::DEMO_WAY_PATH;
      OnUi("way load", [this, path] {
        TypeInLoadDialog(path);
        DiscardUnsavedWay();
        hui_.Command(CMD_WAY_LOAD);
        const size_t size = ReadHost(HostPath(path.c_str())).size();
        if (static_cast<size_t>(g.wayCount.load()) * 8 != size)
          Fail("way load", WideToUtf8(path) + " of " + std::to_string(size) + " bytes loaded as " +
                               std::to_string(g.wayCount.load()) + " vertices");
      });
    } else {
      Count("way clear");
      OnUi("way clear", [this] {
        DiscardUnsavedWay();
        hui_.Command(Coordinate(0, 1) == 0 ? CMD_WAY_CLEAR : CMD_WAY_START_NEW);
        hui_.Command(CMD_WAY_STOP);
        if (g.wayCount.load() != 0) Fail("way clear", "the way kept its vertices");
      });
    }
  }

  void Playback() {
    if (g.trackCount.load() == 0) return;
    Count("playback");
    OnUi("play", [this] { hui_.Command(CMD_TRACK_PLAY); });
    SleepMs(std::uniform_int_distribution<int>(300, 4000)(rng_));
    OnUi("tap ends play", [this] { Tap(120, 120); });
    const Clock::time_point tapped = Clock::now();
    while (g.playbackIdle.load() == 0 && SecondsSince(tapped) < STEP_LIMIT_SECONDS) SleepMs(20);
    if (g.playbackIdle.load() == 0 || g.commandsEnabled.load() == 0)
      Fail("playback", "the playback goes on 10 s after the tap that ends it");
    // The playback turned "Center my position" off, and with it the map check: the user turns
    // it on again to follow the receiver.
    OnUi("centre on", [this] {
      if (g.centreOnPosition.load() != 1) hui_.Command(CMD_CENTER_POSITION);
      if (g.centreOnPosition.load() != 1) Fail("centre on", "\"Center my position\" stays off");
    });
  }

  void Reconnect() {
    Count("disconnect+connect");
    OnUi("disconnect", [this] { hui_.Command(CMD_DISCONNECT); });
    if (g.gpsConnected.load() != 0) Fail("disconnect", "still connected");
    SleepMs(std::uniform_int_distribution<int>(100, 3000)(rng_));
    Connect();
  }

  void Connect() {
    OnUi("connect", [this] { hui_.Command(CMD_CONNECT); });
    if (g.gpsConnected.load() != 1) Fail("connect", "the receiver does not connect");
  }

  void DropReceiver() {
    Count("receiver dropped");
    const bool wasConnected = g.gpsConnected.load() == 1;
    const int boxesBefore = LostBoxes();
    StopReceiver();
    if (wasConnected) {
      // Unplugged: the program notices by itself, says so once (the box is answered by the
      // backend) and disconnects.
      const Clock::time_point dropped = Clock::now();
      while ((g.gpsConnected.load() != 0 || LostBoxes() == boxesBefore) &&
             SecondsSince(dropped) < STEP_LIMIT_SECONDS)
        SleepMs(10);
      if (g.gpsConnected.load() != 0)
        Fail("receiver dropped", "still connected 10 s after the receiver went");
      else if (LostBoxes() != boxesBefore + 1)
        Fail("receiver dropped", "the lost receiver was reported " +
                                     std::to_string(LostBoxes() - boxesBefore) + " times");
    }
    SleepMs(std::uniform_int_distribution<int>(500, 5000)(rng_));
    if (wasConnected && LostBoxes() != boxesBefore + 1)
      Fail("receiver dropped", "the lost receiver was reported " +
                                   std::to_string(LostBoxes() - boxesBefore) + " times");
    else if (wasConnected)
      ++dropsReported_;
    Count("receiver back");
    if (!StartReceiver()) return;
    // The new pseudo-terminal has its own path, now in "ComPorts.txt": the link is opened
    // again to reach it.
    OnUi("disconnect", [this] { hui_.Command(CMD_DISCONNECT); });
    Connect();
  }

  // ---- the checks (on the user-interface thread) ----
  void Check() {
    hui_.ClearDrawCalls();
    CheckTrack();
    CheckWaypoints();
    CheckFiles();
    MeasureSounds();
  }

  void MeasureSounds() {
    const std::vector<std::vector<uint8_t>> sounds = hui_.SoundsPlayed();
    size_t bytes = 0;
    for (const auto& s : sounds) bytes += s.size();
    soundCount_.store(static_cast<int>(sounds.size()));
    soundBytes_.store(bytes);
  }

  void CheckTrack() {
    std::vector<uint8_t> track = CommittedTrackBytes();
    if (!StartsWith(track, track_)) {
      Fail("track", "the track of " + std::to_string(track.size() / TRACK_POINT_SIZE) +
                        " points lost or changed one of the " +
                        std::to_string(track_.size() / TRACK_POINT_SIZE) + " committed before");
    }
    track_ = std::move(track);
    for (const auto& [path, bytes] : saved_) {
      if (ReadHost(HostPath(path.c_str())) != bytes)
        Fail("track file", WideToUtf8(path) + " is no longer the file that was saved");
    }
  }

  void CheckWaypoints() {
    const std::vector<uint8_t> file = ReadHost(HostPath(u"\\waypoints.dat"));
    std::vector<std::u16string> names;
    for (size_t at = 0; at + WAYPOINT_SIZE <= file.size(); at += WAYPOINT_SIZE)
      names.push_back(DecodeWaypoint(&file[at]).name);
    if (file.size() % WAYPOINT_SIZE != 0 || names != waypoints_ ||
        g.waypointCount.load() != static_cast<int32_t>(waypoints_.size())) {
      std::string expected, found;
      for (const auto& n : waypoints_) expected += " '" + WideToUtf8(n) + "'";
      for (const auto& n : names) found += " '" + WideToUtf8(n) + "'";
      Fail("waypoints", "\\waypoints.dat (" + std::to_string(file.size()) + " bytes) holds" +
                            found + "; expected" + expected + "; " +
                            std::to_string(g.waypointCount.load()) + " in the list");
      waypoints_ = names;  // one failure, not one per check from here on
    }
  }

  // Every file of the store is whole: the size a multiple of its record's.
  void CheckFiles() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store_.root(), ec)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      const std::string ext = entry.path().extension().string();
      const uintmax_t size = entry.file_size(ec);
      size_t record = 0;
      if (name[0] == '.') {
        Fail("files", entry.path().string() + ": a temporary file is left behind");
        continue;
      }
      if (ext == ".trk")
        record = TRACK_POINT_SIZE;
      else if (ext == ".way")
        record = 8;
      else if (name == "waypoints.dat")
        record = WAYPOINT_SIZE;
      else if (name == "Maps.dat")
        record = MAP_ENTRY_SIZE;
      else if (ext == ".map")
        record = MAP_DEFINITION_SIZE;
      else if (name == "Gps.set")
        record = GPS_SETTINGS_SIZE;
      else if (name == "SetupG.set")
        record = USER_SETTINGS_SIZE;
      if (record != 0 && size % record != 0)
        Fail("files", entry.path().string() + " has " + std::to_string(size) +
                          " bytes, not a multiple of " + std::to_string(record));
      if ((ext == ".map" || ext == ".set") && record != 0 && size != record)
        Fail("files", entry.path().string() + " has " + std::to_string(size) + " bytes");
    }
  }

  // ---- the monitor thread: memory and the worker ----
  void Monitor() {
    double openSinceFlip = 0, shut = 0;
    int32_t phase = g.blinkPhase.load();
    bool baseTaken = false;
    int sampleTicks = 0;
    std::u16string shownPicture;
    while (!monitorStop_.load()) {
      SleepMs(100);
      CountShownMap(shownPicture);
      const size_t resident = ResidentBytes();
      peakResident_ = std::max(peakResident_, resident);
      const double hours = SimulatedHours();
      if (!baseTaken && hours >= 1.0) {
        baseTaken = true;
        baseHours_ = hours;
        baseResident_ = resident;
        baseSoundBytes_ = soundBytes_.load();
      }
      // One sample a second after the first simulated hour, the sounds' log subtracted.
      if (baseTaken && ++sampleTicks % 10 == 0) {
        samples_.push_back(
            {hours, static_cast<double>(resident) - static_cast<double>(soundBytes_.load())});
        heapSamples_.push_back({hours, HeapInUse()});
      }
      const int32_t now = g.blinkPhase.load();
      const bool connected = g.gpsConnected.load() == 1 && receiverRunning_.load() &&
                             g.mapCalibrated.load() == 1 && g.commandsEnabled.load() == 1;
      const bool open = connected && g.workerPaused.load() == 0 && g.viewBusy.load() == 0;
      if (now != phase) {
        phase = now;
        flips_.fetch_add(1);
        openSinceFlip = 0;
      } else if (open) {
        openSinceFlip += 0.1;
        if (openSinceFlip > WORKER_STUCK_SECONDS) {
          Fail("worker", "blinkPhase has not flipped in " +
                             std::to_string(static_cast<int>(WORKER_STUCK_SECONDS)) +
                             " s with its gates open");
          openSinceFlip = -1e9;  // reported once
        }
      }
      shut = connected && !open ? shut + 0.1 : 0;
      if (shut > GATES_SHUT_SECONDS) {
        Fail("worker", "connected with no playback, but workerPaused " +
                           std::to_string(g.workerPaused.load()) + " and viewBusy " +
                           std::to_string(g.viewBusy.load()) + " kept it idle for " +
                           std::to_string(static_cast<int>(GATES_SHUT_SECONDS)) + " s");
        shut = -1e9;
      }
    }
  }

  const Options options_;
  test::TempStore& store_;
  HeadlessUi& hui_;
  Clock::time_point start_ = Clock::now();

  // The driver thread's.
  std::mt19937 rng_;
  std::map<std::string, int> counts_;
  int trackSaves_ = 0;
  int waypointNames_ = 0;
  int sentencesBefore_ = 0;
  int endTrack_ = 0;
  double endSeconds_ = 0, endHours_ = 0;
  size_t startResident_ = 0, endResident_ = 0, endSoundBytes_ = 0;

  // The user-interface thread's (while the driver waits for its step).
  std::mt19937 uiRng_;
  std::vector<uint8_t> track_;                            // the committed points last seen
  std::map<std::u16string, std::vector<uint8_t>> saved_;  // each saved track file's bytes
  std::vector<std::u16string> waypoints_;                 // the names "\waypoints.dat" holds
  bool waySaved_ = false;
  int created_ = 0, deleted_ = 0, savesChecked_ = 0, loadsChecked_ = 0;
  int dropsReported_ = 0;  // the driver's
  double routeDrives_ = 0;
  std::vector<double> secondsOnMap_ = std::vector<double>(demo::DemoMaps().size(), 0.0);
  double slowestStep_ = 0;
  std::string slowestName_ = "-";

  // The monitor thread's; read by the driver after the join.
  size_t peakResident_ = 0, baseResident_ = 0, baseSoundBytes_ = 0;
  double baseHours_ = 0;
  std::vector<std::pair<double, double>> samples_;      // simulated hours, resident bytes
  std::vector<std::pair<double, double>> heapSamples_;  // simulated hours, heap bytes in use

  // Shared.
  std::atomic<bool> monitorStop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> receiverRunning_{false};
  std::atomic<int> soundCount_{0};
  std::atomic<int> flips_{0};  // blinkPhase flips the monitor saw
  // How often each demo map became the one shown; written by the monitor.
  std::unique_ptr<std::atomic<int>[]> mapShown_ =
      std::make_unique<std::atomic<int>[]>(demo::DemoMaps().size());
  std::atomic<size_t> soundBytes_{0};
  std::mutex receiverMutex_;
  std::unique_ptr<sim::Simulator> receiver_;
  std::mutex failMutex_;
  std::vector<std::string> failures_;
  std::mutex logMutex_;
  std::deque<std::string> log_;
};

int Run(const Options& options) {
  test::TempStore store;
  std::string error;
  if (!demo::WriteDemoStore(store.root(), error)) {
    std::fprintf(stderr, "vellomap-soak: %s\n", error.c_str());
    return 1;
  }
  // COM1:, NMEA 0183 at 38400 bit/s, $GPRMC.
  WriteGpsSettings(GpsSettings{0, 1, 5, 0});

  ResetSharedState();
  HeadlessUi hui(240, 294);
  InstallResources(hui);
  SetUi(&hui);
  int code = 1;
  {
    Soak soak(options, store, hui);
    if (!soak.StartReceiver()) return soak.Summary(1);
    std::printf(
        "soak: %.2f simulated hours at %.0f x (about %.0f real seconds), seed %u, store %s\n",
        options.simulatedHours, options.factor, options.simulatedHours * 3600.0 / options.factor,
        options.seed, store.root().c_str());
    std::fflush(stdout);
    std::thread driver([&soak] { soak.Drive(); });
    const int programCode = ProgramEntry(store.Path("demo/region.map"));
    driver.join();
    soak.StopReceiver();
    code = soak.Summary(programCode);
  }
  SetUi(nullptr);
  return code;
}

}  // namespace
}  // namespace vm::soak

int main(int argc, char** argv) {
  vm::soak::Options options;
  if (!vm::soak::ParseOptions(argc, argv, options)) {
    vm::soak::Usage();
    return 2;
  }
  return vm::soak::Run(options);
}
