// Random walks through the whole program: every menu command, stylus presses, moves and
// releases anywhere (outside the window too), arrow keys, and a random answer to every dialog,
// message box and file picker the program opens. The real program runs (ProgramEntry on the
// headless backend, with its position worker, ticker, map check and keep-awake threads); the
// walk is work posted into its message loop, one step at a time, so that the loop paints and
// serves the other threads' message boxes between the steps.
//
// After every step: the step returned within 10 s, and with no pick mode active the view lock
// is free (within a second, for a render or switch of another thread to finish). At the end
// the window is closed and every thread is joined. A failing walk is shrunk by dropping chunks
// of steps while it still fails, and the shortest sequence is printed as the C++ text of a
// regression test. A step that never returns (30 s) aborts the program with the step log.
//
// Environments: no map and no receiver; a calibrated map loaded with "Load MAP" from a
// catalogue of three maps of one area at different scales, with waypoints, a track and a
// planned way in the store; the same with a simulated NMEA receiver on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "core/records.h"
#include "core/state.h"
#include "gps/gps_settings.h"
#include "gps/gps_setup_dialog.h"
#include "maps/map_catalogue.h"
#include "platform/headless/headless_ui.h"
#include "platform/threads.h"
#include "platform/wide.h"
#include "resources/ids.h"
#include "resources/templates.h"
#include "shell/main_window.h"
#include "tests/maps/map_test_support.h"
#include "tests/shell/shell_fixture.h"
#include "tests/test_support.h"
#include "tools/sim/sim_core.h"

namespace vm::test {
namespace {

using Clock = std::chrono::steady_clock;

// ---- bounds ----
// A step must return within this: the user-interface thread answers within 10 s.
constexpr double STEP_LIMIT_SECONDS = 10.0;
// A step still running after this is a hang: the watchdog prints the log and aborts.
constexpr double HANG_SECONDS = 30.0;
// How long the view lock may stay taken by another thread's render or map switch after a step
// that left no mode active.
constexpr int VIEW_FREE_WAIT_MS = 1000;
// Steps known to keep the user-interface thread for most of the 10 s are run only as often as
// a walk allows (its `longSteps`) and skipped after that, so that the walks stay short: a
// command that waits for the view while a mode holds it (8 s), and "Connect" with the Tripmate
// protocol chosen (7 s of settling and 20 greetings). See Walk::IsLong.

// The shrinking of a failed walk gives up after this many reruns or this much time.
constexpr int SHRINK_MAX_RUNS = 60;
constexpr double SHRINK_MAX_SECONDS = 120.0;

// ---- the steps ----

// How long a drag's press lasts before the stylus moves: a held one (over a second) drags the
// map even while a way is drawn, where a short one is a tap that adds a vertex.
enum class Press { Short, Held };

struct Step {
  enum class Kind { Command, Down, Move, Up, Tap, Drag, Key, Pause };
  Kind kind = Kind::Pause;
  int id = 0;  // Command: the command; Key: the virtual key; Pause: milliseconds
  int x = 0, y = 0, x2 = 0, y2 = 0;
  Press press = Press::Short;  // Drag
  // The seed of the answers the step gives to the dialogs, boxes and pickers it opens.
  uint32_t answers = 0;
  // A path the first "Load File" dialog of the step is answered with ("&Ok"); empty: random.
  std::u16string typed;
};

// The steps as a regression test writes them: window positions in pixels, `answers` the seed
// of the random answers.
Step Cmd(int id, uint32_t answers = 0) {
  return {Step::Kind::Command, id, 0, 0, 0, 0, Press::Short, answers, {}};
}
Step CmdTyped(int id, std::u16string typed) {
  return {Step::Kind::Command, id, 0, 0, 0, 0, Press::Short, 0, std::move(typed)};
}
Step Stylus(Step::Kind kind, int x, int y, uint32_t answers) {
  return {kind, 0, x, y, 0, 0, Press::Short, answers, {}};
}
Step Down(int x, int y, uint32_t answers = 0) { return Stylus(Step::Kind::Down, x, y, answers); }
Step Move(int x, int y, uint32_t answers = 0) { return Stylus(Step::Kind::Move, x, y, answers); }
Step Up(int x, int y, uint32_t answers = 0) { return Stylus(Step::Kind::Up, x, y, answers); }
Step Tap(int x, int y, uint32_t answers = 0) { return Stylus(Step::Kind::Tap, x, y, answers); }
// From (x, y) to (x2, y2) in four moves.
Step Drag(int x, int y, int x2, int y2, Press press, uint32_t answers = 0) {
  return {Step::Kind::Drag, 0, x, y, x2, y2, press, answers, {}};
}
Step Key(int key) { return {Step::Kind::Key, key, 0, 0, 0, 0, Press::Short, 0, {}}; }
Step Pause(int ms) { return {Step::Kind::Pause, ms, 0, 0, 0, 0, Press::Short, 0, {}}; }

struct NamedCommand {
  int id;
  const char* name;
};
#define VM_COMMAND(id) \
  NamedCommand { id, #id }
// Every menu command but "&Exit", which ends a walk.
const std::vector<NamedCommand>& WalkCommands() {
  static const std::vector<NamedCommand> commands = {
      VM_COMMAND(CMD_ABOUT),
      VM_COMMAND(CMD_NEW_MAP),
      VM_COMMAND(CMD_ZOOM_100),
      VM_COMMAND(CMD_ZOOM_50),
      VM_COMMAND(CMD_ZOOM_200),
      VM_COMMAND(CMD_CALIBRATE_INFO),
      VM_COMMAND(CMD_GPS_SETUP),
      VM_COMMAND(CMD_CONNECT),
      VM_COMMAND(CMD_DISCONNECT),
      VM_COMMAND(CMD_LOAD_MAP),
      VM_COMMAND(CMD_ZOOM_400),
      VM_COMMAND(CMD_ZOOM_25),
      VM_COMMAND(CMD_MANUAL_POINT_1),
      VM_COMMAND(CMD_MANUAL_POINT_2),
      VM_COMMAND(CMD_SET_TARGET),
      VM_COMMAND(CMD_CENTER_POSITION),
      VM_COMMAND(CMD_CLEAR_TARGET),
      VM_COMMAND(CMD_OPTIONS),
      VM_COMMAND(CMD_GPS_POINT_2),
      VM_COMMAND(CMD_GPS_POINT_1),
      VM_COMMAND(CMD_GPS_POINT_3),
      VM_COMMAND(CMD_MANUAL_POINT_3),
      VM_COMMAND(CMD_SHOW_POINT),
      VM_COMMAND(CMD_LIST_OF_MAPS),
      VM_COMMAND(CMD_TRACK_SAVE),
      VM_COMMAND(CMD_TRACK_LOAD),
      VM_COMMAND(CMD_TRACK_START),
      VM_COMMAND(CMD_TRACK_STOP),
      VM_COMMAND(CMD_TRACK_CLEAR),
      VM_COMMAND(CMD_TRACK_PLAY),
      VM_COMMAND(CMD_TRACK_VIEW),
      VM_COMMAND(CMD_ACTUAL_POSITIONS),
      VM_COMMAND(CMD_WAY_START),
      VM_COMMAND(CMD_WAY_STOP),
      VM_COMMAND(CMD_WAY_SAVE),
      VM_COMMAND(CMD_WAY_LOAD),
      VM_COMMAND(CMD_WAY_CLEAR),
      VM_COMMAND(CMD_WAY_UNDO),
      VM_COMMAND(CMD_WAY_START_NEW),
      VM_COMMAND(CMD_WAY_INFO),
      VM_COMMAND(CMD_WAYPOINT_CREATE),
      VM_COMMAND(CMD_WAYPOINT_DELETE),
      VM_COMMAND(CMD_WAYPOINT_SET_TARGET),
      VM_COMMAND(CMD_WAYPOINTS_SHOW),
      VM_COMMAND(CMD_WAYPOINTS_HIDE),
      VM_COMMAND(CMD_WAYPOINT_LOCATE),
      VM_COMMAND(CMD_DIRECTION_ARROW),
      VM_COMMAND(CMD_CHECK_CALIBRATION),
  };
  return commands;
}
#undef VM_COMMAND

std::string CommandName(int id) {
  if (id == CMD_EXIT) return "CMD_EXIT";
  for (const NamedCommand& c : WalkCommands())
    if (c.id == id) return c.name;
  return std::to_string(id);
}

// The commands that wait for the view lock before they act.
bool WaitsForView(int id) {
  switch (id) {
    case CMD_LOAD_MAP:
    case CMD_NEW_MAP:
    case CMD_LIST_OF_MAPS:
    case CMD_ZOOM_25:
    case CMD_ZOOM_50:
    case CMD_ZOOM_100:
    case CMD_ZOOM_200:
    case CMD_ZOOM_400:
    case CMD_SET_TARGET:
    case CMD_WAYPOINT_CREATE:
    case CMD_WAYPOINT_LOCATE:
    case CMD_MANUAL_POINT_1:
    case CMD_MANUAL_POINT_2:
    case CMD_MANUAL_POINT_3:
    case CMD_GPS_POINT_1:
    case CMD_GPS_POINT_2:
    case CMD_GPS_POINT_3:
    case CMD_TRACK_VIEW:
    case CMD_CHECK_CALIBRATION:
      return true;
    default:
      return false;
  }
}

std::string Quoted(const std::u16string& text) {
  std::string out = "u\"";
  for (char16_t c : text) {
    if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'"') {
      out += "\\\"";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "\"";
}

// The step as the C++ text that makes it again.
std::string Literal(const Step& s) {
  char text[160];
  switch (s.kind) {
    case Step::Kind::Command:
      if (!s.typed.empty()) return "CmdTyped(" + CommandName(s.id) + ", " + Quoted(s.typed) + ")";
      std::snprintf(text, sizeof text, "Cmd(%s, %u)", CommandName(s.id).c_str(), s.answers);
      break;
    case Step::Kind::Down:
      std::snprintf(text, sizeof text, "Down(%d, %d, %u)", s.x, s.y, s.answers);
      break;
    case Step::Kind::Move:
      std::snprintf(text, sizeof text, "Move(%d, %d, %u)", s.x, s.y, s.answers);
      break;
    case Step::Kind::Up:
      std::snprintf(text, sizeof text, "Up(%d, %d, %u)", s.x, s.y, s.answers);
      break;
    case Step::Kind::Tap:
      std::snprintf(text, sizeof text, "Tap(%d, %d, %u)", s.x, s.y, s.answers);
      break;
    case Step::Kind::Drag:
      std::snprintf(text, sizeof text, "Drag(%d, %d, %d, %d, %s, %u)", s.x, s.y, s.x2, s.y2,
                    s.press == Press::Held ? "Press::Held" : "Press::Short", s.answers);
      break;
    case Step::Kind::Key:
      std::snprintf(text, sizeof text, "Key(0x%02X)", s.id);
      break;
    case Step::Kind::Pause:
      std::snprintf(text, sizeof text, "Pause(%d)", s.id);
      break;
  }
  return text;
}

std::string Literal(const std::vector<Step>& steps) {
  std::string out = "{\n";
  for (const Step& s : steps) out += "    " + Literal(s) + ",\n";
  return out + "}";
}

// ---- the environments ----

enum class Environment {
  Bare,      // no map, no receiver, nothing in the store but the port list and Gps.set
  Maps,      // a calibrated map shown, a catalogue of three, waypoints, a track and a way
  Receiver,  // as Maps, with a simulated NMEA receiver on COM1:
};

const char* EnvironmentName(Environment e) {
  switch (e) {
    case Environment::Bare:
      return "Environment::Bare";
    case Environment::Maps:
      return "Environment::Maps";
    case Environment::Receiver:
      return "Environment::Receiver";
  }
  return "?";
}

// A north-up calibration with its top-left pixel at 14 E, 50 N and `degrees` of longitude per
// pixel (the latitude step makes the pixels about square at 50 N).
MapCalibration Grid(float degrees, int32_t width, int32_t height) {
  MapCalibration c;
  const int32_t xs[3] = {width / 10, width * 9 / 10, width / 2};
  const int32_t ys[3] = {height / 10, height / 8, height * 9 / 10};
  for (int i = 0; i < 3; ++i) {
    c.pixelX[i] = xs[i];
    c.pixelY[i] = ys[i];
    c.longitude[i] = 14.0f + degrees * static_cast<float>(xs[i]);
    c.latitude[i] = 50.0f - degrees * 0.643f * static_cast<float>(ys[i]);
  }
  return c;
}

// Picture "<name>.bmp" and definition "<name>.map" of a calibrated map.
void WriteMap(const TempStore& store, const std::string& name, float degrees, int32_t width,
              int32_t height, int bitCount) {
  store.WriteBytes(name + ".bmp", EncodeBmp(MakePicture(width, height, bitCount)));
  MapDefinition d;
  d.calibration = Grid(degrees, width, height);
  WideCopy(d.mapFilePath, PATH_UNITS, u"\\" + Utf8ToWide(name) + u".map");
  WideCopy(d.bitmapPath, PATH_UNITS, u"\\" + Utf8ToWide(name) + u".bmp");
  d.bitmapWidth = width;
  d.bitmapHeight = height;
  std::vector<uint8_t> bytes(MAP_DEFINITION_SIZE);
  EncodeMapDefinition(d, bytes.data());
  store.WriteBytes(name + ".map", bytes);
}

void WriteCatalogue(const TempStore& store, const std::vector<std::u16string>& paths) {
  std::vector<uint8_t> bytes;
  for (const std::u16string& path : paths) {
    MapEntry e;
    WideCopy(e.path, MAP_ENTRY_UNITS, path);
    std::vector<uint8_t> entry(MAP_ENTRY_SIZE);
    EncodeMapEntry(e, entry.data());
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  store.WriteBytes("Maps.dat", bytes);
}

// Where the simulated receiver circles: inside all three maps.
constexpr double CENTRE_LATITUDE = 49.985;
constexpr double CENTRE_LONGITUDE = 14.03;

void WriteNavigationData(const TempStore& store) {
  std::vector<uint8_t> track;
  for (int k = 0; k < 12; ++k) {
    TrackPoint p;
    p.latitude = 49.995f - 0.0015f * static_cast<float>(k);
    p.longitude = 14.005f + 0.004f * static_cast<float>(k);
    p.day = 6;
    p.month = 5;
    p.year = 2002;
    p.hour = 10;
    p.minute = static_cast<uint8_t>(k);
    p.speed = 12.0f;
    uint8_t record[TRACK_POINT_SIZE];
    EncodeTrackPoint(p, record);
    track.insert(track.end(), record, record + TRACK_POINT_SIZE);
  }
  store.WriteBytes("trip.trk", track);

  std::vector<uint8_t> way;
  for (int k = 0; k < 4; ++k) {
    uint8_t vertex[8];
    PutLeF32(vertex, 49.99f - 0.003f * static_cast<float>(k));
    PutLeF32(vertex + 4, 14.01f + 0.01f * static_cast<float>(k));
    way.insert(way.end(), vertex, vertex + 8);
  }
  store.WriteBytes("plan.way", way);

  std::vector<uint8_t> waypoints;
  const char16_t* names[3] = {u"Hut", u"Lake", u"Pass"};
  for (int k = 0; k < 3; ++k) {
    Waypoint w;
    w.latitude = 49.99f - 0.004f * static_cast<float>(k);
    w.longitude = 14.02f + 0.006f * static_cast<float>(k);
    WideCopy(w.name, WAYPOINT_NAME_UNITS, names[k]);
    uint8_t record[WAYPOINT_SIZE];
    EncodeWaypoint(w, record);
    waypoints.insert(waypoints.end(), record, record + WAYPOINT_SIZE);
  }
  store.WriteBytes("waypoints.dat", waypoints);
}

// The store files the pickers and the typed paths choose from: existing ones (in the
// environments with maps) and missing ones.
const std::vector<std::u16string>& StoreFiles() {
  static const std::vector<std::u16string> files = {
      u"\\fine.map",    u"\\medium.map",     u"\\coarse.map", u"\\fine.bmp",
      u"\\coarse.bmp",  u"\\trip.trk",       u"\\plan.way",   u"\\waypoints.dat",
      u"\\Maps.dat",    u"\\walk.trk",       u"\\walk.way",   u"\\walk.map",
      u"\\missing.map", u"\\nowhere\\x.trk", u"\\SetupG.set", u"\\walk.",
  };
  return files;
}

// The steps that bring each environment to its start: the map loaded with "Load MAP", the
// track and the way loaded, the receiver connected.
std::vector<Step> SetupSteps(Environment e) {
  if (e == Environment::Bare) return {};
  std::vector<Step> steps = {CmdTyped(CMD_LOAD_MAP, u"\\fine.map"),
                             CmdTyped(CMD_TRACK_LOAD, u"\\trip.trk"),
                             CmdTyped(CMD_WAY_LOAD, u"\\plan.way")};
  if (e == Environment::Receiver) steps.push_back(Cmd(CMD_CONNECT));
  return steps;
}

// `count` random steps from `seed`, after the environment's set-up steps.
std::vector<Step> RandomSteps(Environment e, uint32_t seed, int count) {
  std::mt19937 rng(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Window positions: the 240 x 294 client area (menu bar included) and up to 40 pixels
  // around it.
  auto px = [&] { return uniform(-40, 279); };
  auto py = [&] { return uniform(-40, 333); };
  std::vector<Step> steps = SetupSteps(e);
  // Every command, and once more those that open a map or start a mode or a playback, so
  // that the walk spends more of its time with a map and in the modes.
  std::vector<NamedCommand> commands = WalkCommands();
  for (int id :
       {CMD_LOAD_MAP, CMD_NEW_MAP, CMD_SET_TARGET, CMD_WAYPOINT_CREATE, CMD_MANUAL_POINT_1,
        CMD_MANUAL_POINT_3, CMD_GPS_POINT_2, CMD_TRACK_PLAY, CMD_CALIBRATE_INFO, CMD_WAY_START})
    commands.push_back({id, ""});
  for (int i = 0; i < count; ++i) {
    const uint32_t answers = static_cast<uint32_t>(uniform(1, 999999));
    const int kind = uniform(0, 99);
    if (kind < 42) {
      steps.push_back(
          Cmd(commands[static_cast<size_t>(uniform(0, static_cast<int>(commands.size()) - 1))].id,
              answers));
    } else if (kind < 57) {
      steps.push_back(Tap(px(), py(), answers));
    } else if (kind < 64) {
      steps.push_back(Down(px(), py(), answers));
    } else if (kind < 71) {
      steps.push_back(Move(px(), py(), answers));
    } else if (kind < 79) {
      steps.push_back(Up(px(), py(), answers));
    } else if (kind < 86) {
      const int x = px(), y = py();
      steps.push_back(Drag(
          x, y, x + uniform(-120, 120), y + uniform(-120, 120),
          e != Environment::Bare && uniform(0, 11) == 0 ? Press::Held : Press::Short, answers));
    } else if (kind < 96) {
      static const int arrows[4] = {static_cast<int>(VK_LEFT), static_cast<int>(VK_UP),
                                    static_cast<int>(VK_RIGHT), static_cast<int>(VK_DOWN)};
      steps.push_back(Key(uniform(0, 9) == 0 ? uniform(0x08, 0x5A) : arrows[uniform(0, 3)]));
    } else {
      steps.push_back(Pause(e == Environment::Receiver ? uniform(50, 400) : uniform(10, 200)));
    }
  }
  return steps;
}

// ---- one walk ----

enum class Ending { Exit, CloseBox };

struct Outcome {
  bool failed = false;
  std::string kind;  // "slow step", "slow loop", "view lock", "shutdown"
  size_t step = 0;   // the step after which the check failed (steps.size(): the shutdown)
  std::string message;
  std::vector<std::string> log;
  size_t executed = 0;
  double seconds = 0;
};

// Store files a walk starts with besides its environment's: name and bytes.
using StoreFileList = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A whole program run over a fresh store and a fresh headless backend, driven by `steps`.
class Walk {
 public:
  Walk(Environment environment, std::vector<Step> steps, Ending ending, int longSteps,
       StoreFileList files = {})
      : environment_(environment),
        steps_(std::move(steps)),
        ending_(ending),
        files_(std::move(files)),
        longSteps_(longSteps),
        hui_(240, 294) {}

  // Runs the program with the walk posted into its loop; returns what the checks found.
  // `afterSetup` runs on the user-interface thread once the set-up steps are done.
  Outcome Run(const std::function<void()>& afterSetup = {}) {
    const Clock::time_point runStart = Clock::now();
    ResetSharedState();
    InstallResources(hui_);
    SetUi(&hui_);
    PrepareStore();
    afterSetup_ = afterSetup;
    setupCount_ = SetupSteps(environment_).size();

    std::thread watchdog([this] { Watch(); });
    hui_.Post([this] { RunStep(0); });
    const int code = ProgramEntry();
    const double shutdownSeconds = SecondsSince(beatTime_);
    current_.store(-1);
    {
      char line[80];
      std::snprintf(line, sizeof line, "#end the shutdown took %.0f ms", shutdownSeconds * 1000);
      std::lock_guard lock(logMutex_);
      log_.push_back(line);
    }
    watchdogStop_.store(true);
    watchdog.join();

    if (!outcome_.failed) {
      std::string problem;
      if (code != 0) problem += " quit code " + std::to_string(code) + ";";
      if (!hui_.WindowDestroyed()) problem += " window not destroyed;";
      if (RunningPermanentThreads() != 0)
        problem += " " + std::to_string(RunningPermanentThreads()) + " threads still running;";
      if (g.gpsConnected.load() != 0) problem += " still connected;";
      if (g.playbackIdle.load() != 1) problem += " a playback still runs;";
      if (shutdownSeconds > STEP_LIMIT_SECONDS)
        problem += " the shutdown took " + std::to_string(shutdownSeconds) + " s;";
      if (!problem.empty()) Fail("shutdown", steps_.size(), "after the close:" + problem);
    }
    if (sim_) sim_->Stop();
    sim_.reset();
    SetUi(nullptr);
    outcome_.executed = executed_;
    outcome_.seconds = SecondsSince(runStart);
    {
      std::lock_guard lock(logMutex_);
      outcome_.log = log_;
    }
    return outcome_;
  }

 private:
  // ---- the store ----
  void PrepareStore() {
    // Every port but the receiver's names a device that does not exist, and "Find receiver"
    // looks for no other serial devices: the machine's own are left alone.
    SetFindReceiverDevicePatterns({});
    std::string ports;
    for (int com = 1; com <= 8; ++com)
      ports += store_.Path("no-such-port-" + std::to_string(com)) + "\n";
    if (environment_ == Environment::Receiver) {
      sim::Options o;
      o.protocol = sim::Protocol::Nmea;
      o.circleCentre = sim::GeoPoint{CENTRE_LATITUDE, CENTRE_LONGITUDE};
      o.circleRadius = 300.0;
      o.speed = 30.0;
      o.rate = 2.0;
      sim_ = std::make_unique<sim::Simulator>(o);
      std::string error;
      if (!sim_->Open(error)) {
        ADD_FAILURE() << "the simulated receiver: " << error;
      } else {
        ports = sim_->Path() + "\n" + ports.substr(ports.find('\n') + 1);
        sim_->Start();
      }
    }
    store_.WriteBytes("ComPorts.txt", std::vector<uint8_t>(ports.begin(), ports.end()));
    // COM1:, NMEA 0183 at 4800 bit/s, $GPRMC.
    WriteGpsSettings(GpsSettings{0, 1, 2, 0});
    for (const auto& [name, bytes] : files_) store_.WriteBytes(name, bytes);
    if (environment_ == Environment::Bare) return;
    WriteMap(store_, "fine", 0.0001f, 800, 600, 8);
    WriteMap(store_, "medium", 0.0002f, 400, 300, 4);
    WriteMap(store_, "coarse", 0.0004f, 300, 240, 8);
    WriteCatalogue(store_, {u"\\coarse.map", u"\\medium.map", u"\\fine.map"});
    WriteNavigationData(store_);
  }

  // ---- the answers ----
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Uniform(0, 99) < percent; }

  std::u16string RandomFile() {
    const int pick = Uniform(0, 19);
    if (pick == 0) return Utf8ToWide(store_.Path("trip.trk"));  // a host path inside the store
    if (pick == 1) return u"\\" + std::u16string(60, u'n') + u".map";  // too long for a picker
    const auto& files = StoreFiles();
    return files[static_cast<size_t>(Uniform(0, static_cast<int>(files.size()) - 1))];
  }

  std::u16string Garbage() {
    switch (Uniform(0, 5)) {
      case 0:
        return u"";
      case 1:
        return std::u16string(static_cast<size_t>(Uniform(90, 130)), u'x');
      case 2:
        return u"abc";
      case 3:
        return u"\u00C4\u00F6\u00FC \u20AC";
      case 4:
        return u"-";
      default:
        return u"..\\..\\";
    }
  }

  std::u16string Number() {
    static const char16_t* numbers[] = {u"0",   u"1",   u"12",  u"45",  u"59.999",      u"180",
                                        u"-90", u"7.5", u"300", u"1e9", u"99999999999", u"-1"};
    return numbers[Uniform(0, static_cast<int>(std::size(numbers)) - 1)];
  }

  // A file of the kind the step's command asks for.
  std::u16string SensibleFile() {
    const int command = stepIndex_ < steps_.size() && steps_[stepIndex_].kind == Step::Kind::Command
                            ? steps_[stepIndex_].id
                            : 0;
    switch (command) {
      case CMD_LOAD_MAP:
      case CMD_LIST_OF_MAPS: {
        static const char16_t* maps[] = {u"\\fine.map", u"\\medium.map", u"\\coarse.map"};
        return maps[Uniform(0, 2)];
      }
      case CMD_NEW_MAP:
        return Chance(50) ? u"\\fine.bmp" : u"\\coarse.bmp";
      case CMD_TRACK_LOAD:
        return u"\\trip.trk";
      case CMD_WAY_LOAD:
        return Chance(50) ? u"\\plan.way" : u"\\walk.way";
      default:
        return RandomFile();
    }
  }

  std::u16string TextFor(int templateId, int id) {
    if (templateId == DIALOG_LOAD_FILE && id == IDC_LOAD_PATH) {
      const int pick = Uniform(0, 99);
      return pick < 60 ? SensibleFile() : pick < 85 ? RandomFile() : Garbage();
    }
    if (templateId == DIALOG_CALIBRATION &&
        (id == IDC_CALIBRATION_MAP_PATH || id == IDC_CALIBRATION_BITMAP_PATH))
      return Chance(75) ? RandomFile() : Garbage();
    if (templateId == DIALOG_WAYPOINT_NAME) {
      static const char16_t* names[] = {u"Spring", u"Camp 2", u"", u"\u00DCberhang"};
      if (Chance(80)) return names[Uniform(0, 3)];
      return std::u16string(static_cast<size_t>(Uniform(30, 60)), u'w');
    }
    return Chance(80) ? Number() : Garbage();
  }

  // The answer to a dialog the program opened: some controls changed, then up to three
  // presses, mostly of the dialog's first button (its "&Ok" or "&Select"), else of another
  // button or of the close box. A dialog still open after them gets the close box from the
  // backend.
  void AnswerDialog(HeadlessUi& h, DialogHandle d, int templateId) {
    std::string note = "dialog " + std::to_string(templateId) + ":";
    const std::u16string typed = stepIndex_ < steps_.size() ? steps_[stepIndex_].typed : u"";
    if (templateId == DIALOG_LOAD_FILE && !typed.empty() && !typedUsed_) {
      typedUsed_ = true;
      h.TypeText(d, IDC_LOAD_PATH, typed);
      h.PressButton(d, IDC_LOAD_OK);
      Note(note + " typed " + WideToUtf8(typed) + ", Ok");
      return;
    }
    const DialogTemplate* t = FindDialogTemplate(templateId);
    std::vector<int> buttons;
    for (const ControlTemplate& c : t->controls) {
      if (c.id == IDC_STATIC) continue;
      if (c.kind == ControlKind::Button) buttons.push_back(c.id);
      if (!Chance(50)) continue;
      switch (c.kind) {
        case ControlKind::Edit: {
          const std::u16string text = TextFor(templateId, c.id);
          h.TypeText(d, c.id, text);
          note += " edit " + std::to_string(c.id) + "='" + WideToUtf8(text.substr(0, 20)) + "'";
          break;
        }
        case ControlKind::ComboBox: {
          const int n = static_cast<int>(h.ComboItems(d, c.id).size());
          if (n > 0) {
            const int index = Uniform(0, n - 1);
            h.ComboSetSelection(d, c.id, index);
            note += " combo " + std::to_string(c.id) + "=" + std::to_string(index);
          }
          break;
        }
        case ControlKind::ListBox: {
          const int n = static_cast<int>(h.ListItems(d, c.id).size());
          const int index = n > 0 && Chance(90) ? Uniform(0, n - 1) : -1;
          h.ListSetSelection(d, c.id, index);
          note += " list " + std::to_string(c.id) + "=" + std::to_string(index);
          break;
        }
        case ControlKind::CheckBox:
          h.SetCheck(d, c.id, !h.GetCheck(d, c.id));
          h.PressButton(d, c.id);
          note += " check " + std::to_string(c.id);
          break;
        default:
          break;
      }
    }
    for (int press = 0; press < 3 && h.DialogOpen(d); ++press) {
      int id = IDCANCEL;
      const int pick = Uniform(0, 99);
      if (!buttons.empty() && pick < 65)
        id = buttons.front();
      else if (!buttons.empty() && pick < 88)
        id = buttons[static_cast<size_t>(Uniform(0, static_cast<int>(buttons.size()) - 1))];
      const bool delivered = h.PressButton(d, id);
      note += " press " + std::to_string(id) + (delivered ? "" : "(refused)");
      // "Browse..." asks the platform's open dialog once this one has ended.
      if (delivered && templateId == DIALOG_LOAD_FILE && id == IDC_LOAD_BROWSE) {
        std::optional<std::u16string> chosen;
        if (Chance(80)) chosen = Chance(60) ? SensibleFile() : RandomFile();
        h.QueueOpenFileName(chosen);
        note += " open-picker " + (chosen ? WideToUtf8(*chosen) : std::string("cancel"));
      }
    }
    Note(note);
  }

  // Before each step every dialog has answers queued, the message boxes have answers queued,
  // and the save picker has one answer queued, all drawn from the step's seed.
  void QueueAnswers() {
    const std::vector<int> opened = hui_.DialogsOpened();
    for (int templateId :
         {DIALOG_CALIBRATION, DIALOG_GPS_SETUP, DIALOG_SETUP, DIALOG_MANUAL_CALIBRATION,
          DIALOG_LOAD_FILE, DIALOG_LIST_OF_MAPS, DIALOG_TRACK, DIALOG_POSITIONS,
          DIALOG_WAYPOINT_NAME, DIALOG_WAYPOINTS_LIST, DIALOG_ABOUT}) {
      const int used = static_cast<int>(std::count(opened.begin(), opened.end(), templateId));
      while (scriptsQueued_[templateId] - used < 4) {
        hui_.QueueDialogScript(templateId, [this, templateId](HeadlessUi& h, DialogHandle d) {
          AnswerDialog(h, d, templateId);
        });
        ++scriptsQueued_[templateId];
      }
    }
    const int boxes = static_cast<int>(hui_.MessageBoxes().size());
    while (boxAnswersQueued_ - boxes < 4) {
      hui_.QueueMessageBoxAnswer(Chance(60) ? IDOK : IDCANCEL);
      ++boxAnswersQueued_;
    }
    int saves = 0;
    for (const FileDialogRecord& r : hui_.FileDialogsAsked()) saves += r.save ? 1 : 0;
    if (saveAnswersQueued_ - saves < 1) {
      std::optional<std::u16string> chosen;
      if (Chance(80)) chosen = RandomFile();
      hui_.QueueSaveFileName(chosen);
      ++saveAnswersQueued_;
    }
  }

  // ---- the walk ----
  static bool ModeActive() {
    return g.pendingCalibrationPoint.load() != 0 || g.placingTarget.load() == 1 ||
           g.placingWaypoint.load() == 1 || g.checkingCalibration.load() == 1;
  }

  void Note(const std::string& text) {
    std::lock_guard lock(logMutex_);
    log_.push_back("      " + text);
  }

  void Beat(int step) {
    beatTime_ = Clock::now();
    beatNs_.store(beatTime_.time_since_epoch().count());
    current_.store(step);
  }

  void Fail(const std::string& kind, size_t step, const std::string& message) {
    if (outcome_.failed) return;
    outcome_.failed = true;
    outcome_.kind = kind;
    outcome_.step = step;
    outcome_.message = message;
  }

  void RunStep(size_t k) {
    if (k >= steps_.size() || outcome_.failed) {
      Close();
      return;
    }
    // The message loop ran between the steps (paints, other threads' boxes): it answers
    // within the bound too.
    if (k > 0 && SecondsSince(stepEnd_) > STEP_LIMIT_SECONDS) {
      Fail("slow loop", k - 1,
           "the message loop took " + std::to_string(SecondsSince(stepEnd_)) + " s after step " +
               std::to_string(k - 1));
      Close();
      return;
    }
    stepIndex_ = k;
    typedUsed_ = false;
    rng_.seed(steps_[k].answers);
    QueueAnswers();
    const size_t boxesBefore = hui_.MessageBoxes().size();
    Beat(static_cast<int>(k));
    const Clock::time_point start = Clock::now();
    const bool modeBefore = ModeActive();
    std::string done = Execute(steps_[k], modeBefore);
    const double seconds = SecondsSince(start);
    ++executed_;
    {
      std::vector<MessageBoxRecord> boxes = hui_.MessageBoxes();
      for (size_t b = boxesBefore; b < boxes.size(); ++b) {
        std::string text = WideToUtf8(boxes[b].text.substr(0, 60));
        std::replace(text.begin(), text.end(), '\n', '|');
        Note("box '" + WideToUtf8(boxes[b].caption) + "': " + text + " -> " +
             std::to_string(boxes[b].answer));
      }
    }
    char line[240];
    std::snprintf(line, sizeof line, "#%zu %s%s %.0f ms%s", k, Literal(steps_[k]).c_str(),
                  done.c_str(), seconds * 1000, ModeActive() ? " [mode]" : "");
    {
      std::lock_guard lock(logMutex_);
      log_.push_back(line);
    }
    if (seconds > STEP_LIMIT_SECONDS) {
      Fail("slow step", k, "step " + std::to_string(k) + " took " + std::to_string(seconds) + " s");
    } else if (!ModeActive() && g.viewBusy.load() != 0) {
      // Another thread may be inside a render or a map switch: it gives the lock back soon.
      const bool freed =
          hui_.ServeUntil([] { return g.viewBusy.load() == 0 || ModeActive(); }, VIEW_FREE_WAIT_MS);
      if (!freed)
        Fail(
            "view lock", k,
            "after step " + std::to_string(k) + " no mode is active but the view lock stays taken");
    }
    if (k + 1 == setupCount_ && afterSetup_) afterSetup_();
    stepEnd_ = Clock::now();
    hui_.Post([this, k] { RunStep(k + 1); });
  }

  // A command that keeps the user-interface thread for most of the 10 s.
  static bool IsLong(int id, bool modeActive) {
    if (modeActive && WaitsForView(id)) return true;
    if (id != CMD_CONNECT || g.gpsConnected.load() != 0 || g.commandsEnabled.load() == 0)
      return false;
    GpsSettings settings;
    return ReadGpsSettings(settings) == 1 && settings.protocol == 2;
  }

  // Runs the step; returns a remark for the log.
  std::string Execute(const Step& s, bool modeActive) {
    switch (s.kind) {
      case Step::Kind::Command:
        if (IsLong(s.id, modeActive)) {
          if (longStepsRun_ >= longSteps_) return " (skipped: a long step)";
          ++longStepsRun_;
        }
        hui_.Command(s.id);
        return "";
      case Step::Kind::Down:
        hui_.StylusDown(s.x, s.y);
        return "";
      case Step::Kind::Move:
        hui_.StylusMove(s.x, s.y);
        return "";
      case Step::Kind::Up:
        hui_.StylusUp(s.x, s.y);
        return "";
      case Step::Kind::Tap:
        hui_.StylusDown(s.x, s.y);
        hui_.StylusUp(s.x, s.y);
        return "";
      case Step::Kind::Drag:
        hui_.StylusDown(s.x, s.y);
        if (s.press == Press::Held) hui_.ServeFor(1200);
        for (int i = 1; i <= 4; ++i)
          hui_.StylusMove(s.x + (s.x2 - s.x) * i / 4, s.y + (s.y2 - s.y) * i / 4);
        hui_.StylusUp(s.x2, s.y2);
        return "";
      case Step::Kind::Key:
        hui_.Key(static_cast<uintptr_t>(s.id));
        return "";
      case Step::Kind::Pause:
        hui_.ServeFor(s.id);
        return "";
    }
    return "";
  }

  void Close() {
    stepIndex_ = steps_.size();
    Beat(static_cast<int>(steps_.size()));
    {
      std::lock_guard lock(logMutex_);
      log_.push_back(ending_ == Ending::Exit ? "#end Cmd(CMD_EXIT)" : "#end close box");
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
      if (ending_ == Ending::Exit)
        hui_.Command(CMD_EXIT);
      else
        hui_.Send(WM_CLOSE, 0, 0);
      if (hui_.WindowDestroyed() || g.commandsEnabled.load() == 0) break;
      // "Save the track?" or "Save the way?" was answered with Cancel (or with Save and a
      // cancelled chooser) from the answers queued for the walk: the user closes again and
      // discards, once the answers queued before have been used.
      hui_.QueueMessageBoxAnswer(IDNO);
      hui_.QueueMessageBoxAnswer(IDNO);
    }
  }

  // The watchdog: a step that does not return is a hang; nothing can end it, so the log is
  // printed and the program aborted.
  void Watch() {
    while (!watchdogStop_.load()) {
      Sleep(100);
      const int step = current_.load();
      if (step < 0) continue;
      const double seconds = std::chrono::duration<double>(Clock::now().time_since_epoch() -
                                                           Clock::duration(beatNs_.load()))
                                 .count();
      if (seconds < HANG_SECONDS) continue;
      std::lock_guard lock(logMutex_);
      std::fprintf(stderr, "\nHANG: step %d of the walk in %s has not returned after %.0f s\n",
                   step, EnvironmentName(environment_), seconds);
      for (const std::string& line : log_) std::fprintf(stderr, "%s\n", line.c_str());
      std::vector<Step> prefix(steps_.begin(),
                               steps_.begin() + std::min<size_t>(steps_.size(), step + 1));
      std::fprintf(stderr, "the steps:\n%s\n", Literal(prefix).c_str());
      std::fflush(stderr);
      std::abort();
    }
  }

  const Environment environment_;
  const std::vector<Step> steps_;
  const Ending ending_;
  const StoreFileList files_;
  const int longSteps_;
  TempStore store_;
  HeadlessUi hui_;
  std::unique_ptr<sim::Simulator> sim_;

  // User-interface thread only.
  std::mt19937 rng_;
  size_t stepIndex_ = 0;
  bool typedUsed_ = false;
  size_t setupCount_ = 0;
  size_t executed_ = 0;
  int longStepsRun_ = 0;
  std::function<void()> afterSetup_;
  std::map<int, int> scriptsQueued_;
  int boxAnswersQueued_ = 0;
  int saveAnswersQueued_ = 0;
  Outcome outcome_;
  Clock::time_point beatTime_ = Clock::now();
  Clock::time_point stepEnd_ = Clock::now();

  // Written by the user-interface thread, read by the watchdog.
  std::atomic<int64_t> beatNs_{0};
  std::atomic<int> current_{-1};
  std::atomic<bool> watchdogStop_{false};
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

// ---- shrinking ----

// Drops chunks of the steps (halving the chunk size when none can go) while the walk still
// fails with the same kind of failure; returns the shortest failing sequence found.
std::vector<Step> Shrink(Environment environment, std::vector<Step> steps, Ending ending,
                         int longSteps, const StoreFileList& files, const std::string& kind) {
  const Clock::time_point start = Clock::now();
  int runs = 0;
  auto fails = [&](const std::vector<Step>& candidate) {
    ++runs;
    Walk walk(environment, candidate, ending, longSteps, files);
    Outcome o = walk.Run();
    return o.failed && o.kind == kind;
  };
  size_t chunk = std::max<size_t>(1, steps.size() / 2);
  while (runs < SHRINK_MAX_RUNS && SecondsSince(start) < SHRINK_MAX_SECONDS) {
    bool dropped = false;
    for (size_t at = 0;
         at < steps.size() && runs < SHRINK_MAX_RUNS && SecondsSince(start) < SHRINK_MAX_SECONDS;) {
      std::vector<Step> candidate(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at));
      candidate.insert(
          candidate.end(),
          steps.begin() + static_cast<std::ptrdiff_t>(std::min(steps.size(), at + chunk)),
          steps.end());
      if (!candidate.empty() && fails(candidate)) {
        steps = std::move(candidate);
        dropped = true;
      } else {
        at += chunk;
      }
    }
    if (!dropped) {
      if (chunk == 1) break;
      chunk /= 2;
    }
  }
  return steps;
}

// ---- the tests ----

std::string Tail(const std::vector<std::string>& log, size_t lines) {
  std::string out;
  for (size_t i = log.size() > lines ? log.size() - lines : 0; i < log.size(); ++i)
    out += log[i] + "\n";
  return out;
}

// Runs a walk; a failure is shrunk and reported with the shortest sequence as test text.
enum class Shrinking { On, Off };

Outcome WalkAndReport(Environment environment, const std::vector<Step>& steps, Ending ending,
                      int longSteps, const std::function<void()>& afterSetup = {},
                      Shrinking shrinking = Shrinking::On, const StoreFileList& files = {}) {
  Walk walk(environment, steps, ending, longSteps, files);
  Outcome o = walk.Run(afterSetup);
  std::printf("%s: %zu of %zu steps in %.1f s\n", EnvironmentName(environment), o.executed,
              steps.size(), o.seconds);
  // VELLOMAP_WALK_LOG=1 prints every step with its time and what it answered.
  if (std::getenv("VELLOMAP_WALK_LOG") != nullptr)
    for (const std::string& line : o.log) std::printf("%s\n", line.c_str());
  if (!o.failed) return o;
  std::string report = o.kind + ": " + o.message + "\nthe last steps:\n" + Tail(o.log, 40);
  if (shrinking == Shrinking::On) {
    std::vector<Step> failing(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                 steps.size(), o.step + 1)));
    std::vector<Step> shortest = Shrink(environment, failing, ending, longSteps, files, o.kind);
    report += "\nshrunk from " + std::to_string(failing.size()) + " to " +
              std::to_string(shortest.size()) + " steps (" + EnvironmentName(environment) + ", " +
              (ending == Ending::Exit ? "Ending::Exit" : "Ending::CloseBox") + "):\n" +
              Literal(shortest);
  }
  ADD_FAILURE() << report;
  return o;
}

struct WalkCase {
  const char* name;
  Environment environment;
  uint32_t seed;
  int steps;
  Ending ending;
  int longSteps;  // how many of the steps that take most of the 10 s are run
};

class RandomWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RandomWalkTest, NoSequenceHangsOrLeavesTheViewLockedAndTheProgramEndsCleanly) {
  const WalkCase& c = GetParam();
  // VELLOMAP_WALK_SEED_OFFSET=n walks other sequences (the seeds plus n), for a longer search.
  const char* offset = std::getenv("VELLOMAP_WALK_SEED_OFFSET");
  const uint32_t seed =
      c.seed + (offset ? static_cast<uint32_t>(std::strtoul(offset, nullptr, 10)) : 0);
  if (offset) std::printf("seed %u\n", seed);
  const std::vector<Step> steps = RandomSteps(c.environment, seed, c.steps);
  bool setupChecked = false;
  auto afterSetup = [&] {
    setupChecked = true;
    // The environment is what the walk is meant to start from.
    EXPECT_EQ(g.mapLoaded.load(), 1);
    EXPECT_EQ(g.mapCalibrated.load(), 1);
    EXPECT_EQ(g.trackCount.load(), 12);
    EXPECT_EQ(g.wayCount.load(), 4);
    EXPECT_EQ(g.waypointCount.load(), 3);
    EXPECT_EQ(CountMapEntries(), 3);
    if (c.environment == Environment::Receiver) {
      EXPECT_EQ(g.gpsConnected.load(), 1);
    }
  };
  const Outcome o = WalkAndReport(c.environment, steps, c.ending, c.longSteps, afterSetup);
  EXPECT_EQ(o.executed, steps.size());
  if (c.environment != Environment::Bare) {
    EXPECT_TRUE(setupChecked);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, RandomWalkTest,
    ::testing::Values(WalkCase{"Bare1", Environment::Bare, 1, 400, Ending::Exit, 1},
                      WalkCase{"Bare2", Environment::Bare, 2, 400, Ending::CloseBox, 1},
                      WalkCase{"Bare3", Environment::Bare, 3, 400, Ending::Exit, 1},
                      WalkCase{"Maps1", Environment::Maps, 11, 400, Ending::Exit, 1},
                      WalkCase{"Maps2", Environment::Maps, 12, 400, Ending::CloseBox, 0},
                      WalkCase{"Maps3", Environment::Maps, 13, 400, Ending::Exit, 0},
                      WalkCase{"Receiver1", Environment::Receiver, 21, 300, Ending::CloseBox, 1},
                      WalkCase{"Receiver2", Environment::Receiver, 22, 300, Ending::Exit, 1}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

// ---- sequences the walks found ----

// "\SetupG.set" with the slowest playback (1000 ms a point) and everything else at 0.
StoreFileList SlowPlayback() {
  std::vector<uint8_t> settings(20, 0);
  PutLeS32(&settings[16], 2);
  return {{"SetupG.set", settings}};
}

// A steps-only walk that must pass: no failure, every step run.
void ExpectWalkPasses(Environment environment, const std::vector<Step>& steps, Ending ending,
                      const StoreFileList& files = {}) {
  const Outcome o =
      WalkAndReport(environment, steps, ending, /*longSteps=*/1, {}, Shrinking::Off, files);
  EXPECT_FALSE(o.failed);
  EXPECT_EQ(o.executed, steps.size());
}

// "Play" again right after a tap ended a playback: the tap only asks the playback to end, and
// the old thread may still be inside its pause. The second "Play" must not join a thread that
// its own dead menu lets go on playing (the whole track, 12 s at 1000 ms a point).
TEST(RandomWalkFound, PlayRightAfterATapDoesNotWaitForTheOldPlaybackToFinishTheTrack) {
  std::vector<Step> steps = SetupSteps(Environment::Maps);
  steps.insert(steps.end(), {Cmd(CMD_TRACK_PLAY), Pause(300), Tap(120, 100), Cmd(CMD_TRACK_PLAY),
                             Pause(300), Tap(120, 100)});
  ExpectWalkPasses(Environment::Maps, steps, Ending::Exit, SlowPlayback());
}

// The same with a calibration point started between the tap and the second "Play": the old
// playback, let go on by the new one's dead menu, retried the point for ever while the mode
// held the view, and the user-interface thread joined it for ever (found by the walk with
// seed 11 of the map environment, steps 79 to 82).
TEST(RandomWalkFound, PlayAfterATapWithACalibrationPointWaitingDoesNotHang) {
  std::vector<Step> steps = SetupSteps(Environment::Maps);
  steps.insert(steps.end(),
               {Cmd(CMD_TRACK_PLAY), Pause(300), Tap(3, 56, 173), Cmd(CMD_MANUAL_POINT_3),
                Cmd(CMD_TRACK_PLAY), Pause(300), Tap(120, 100)});
  ExpectWalkPasses(Environment::Maps, steps, Ending::CloseBox, SlowPlayback());
}

// A command that waits for the view while a calibration point holds it, with the map check
// running (connected, "Check for best map" set in Setup): every wait for the view starts by
// setting the shared waitTimer to 0, so the map check's own wait, starting during the
// command's, lengthened the command's 8 s up to 16 s (found by the walk with seed 21 of the
// receiver environment, shrunk from 42 steps; without the fix the last wait took about 15 s
// in every run). It depends on where the map check's period falls, so it guards the fix
// rather than proving the fault on every machine.
TEST(RandomWalkFound, AWaitForTheViewIsNotLengthenedByTheMapChecksWait) {
  ExpectWalkPasses(
      Environment::Receiver,
      {
          CmdTyped(CMD_LOAD_MAP, u"\\fine.map"), CmdTyped(CMD_WAY_LOAD, u"\\plan.way"),
          Cmd(CMD_CONNECT, 0), Drag(52, 214, -63, 102, Press::Short, 48725),
          Cmd(CMD_WAY_INFO, 951599), Cmd(CMD_OPTIONS, 50774), Move(58, 87, 846187),
          Move(13, 317, 104862), Cmd(CMD_MANUAL_POINT_3, 716804), Cmd(CMD_WAYPOINT_LOCATE, 634163),
          Tap(120, 100, 1),  // the point ends, and the map check gets the view
      },
      Ending::CloseBox);
}

}  // namespace
}  // namespace vm::test
