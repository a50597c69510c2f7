/*
 * Plays a GPS receiver on one file descriptor, either the master of a new pseudo-terminal or a
 * serial device. ParseArguments fills the Options, Open loads a log and opens the line, and Start
 * then runs a thread that reads the program's bytes, produces whatever is due and sends it. Fixes,
 * log pieces and Garmin answers go into outbox_, which Drain empties at ten bit times a byte;
 * noise and WriteRaw skip that queue. mutex_ guards writing and the logs of sent and received
 * bytes, while atomic counters and flags tell other threads how far the run has come. Stop joins
 * the thread and has to come before the descriptor is closed.
 */
#include "tools/sim/sim_core.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

#include "gps/serial_speed.h"

namespace vm::sim {

namespace {

// DLE and ETX frame a Garmin packet, and the byte after the opening DLE is its id. A command
// packet says in its first data byte what it wants; only the position transfer is answered here.
constexpr uint8_t DLE = 16;
constexpr uint8_t ETX = 3;
constexpr uint8_t ID_ACK = 6;
constexpr uint8_t ID_COMMAND = 10;
constexpr uint8_t ID_POSITION = 17;
constexpr uint8_t ID_NAK = 21;
constexpr uint8_t ID_PRODUCT_REQUEST = 254;
constexpr uint8_t ID_PRODUCT_DATA = 255;
constexpr uint8_t COMMAND_TRANSFER_POSITION = 2;

constexpr double METRES_PER_DEGREE = 6371000.0 * std::numbers::pi / 180.0;  // on a sphere
// One knot is 0.5144 m/s, so 120 knots covers about 61.7 metres a second.
constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;
// The limit holds for each of the two logs separately. Once a log is full, further bytes still
// travel over the line but are no longer recorded.
constexpr size_t LOG_LIMIT = 1 << 20;  // bytes kept of what was sent and received

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// fmod keeps the sign of its argument, so -90 stays -90 there and becomes 270 by the addition.
double Normalised360(double degrees) {
  double d = std::fmod(degrees, 360.0);
  return d < 0 ? d + 360.0 : d;
}

double SegmentLength(const GeoPoint& a, const GeoPoint& b) {  // metres, haversine
  double dLat = Radians(b.latitude - a.latitude);
  double dLon = Radians(b.longitude - a.longitude);
  double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(Radians(a.latitude)) *
                                                           std::cos(Radians(b.latitude)) *
                                                           std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can lift h slightly above 1 for points on opposite sides of the globe, and asin would
  // then give NaN; hence the min.
  return 2 * 6371000.0 * std::asin(std::sqrt(std::min(1.0, h)));
}

// Degrees clockwise from north, as the great circle leaves `a`. From a point on the equator to one
// due east of it, x is 0 and y positive, which gives 90.
double InitialBearing(const GeoPoint& a, const GeoPoint& b) {
  double f1 = Radians(a.latitude), f2 = Radians(b.latitude);
  double dl = Radians(b.longitude - a.longitude);
  double y = std::sin(dl) * std::cos(f2);
  double x = std::cos(f1) * std::sin(f2) - std::sin(f1) * std::cos(f2) * std::cos(dl);
  return Normalised360(Degrees(std::atan2(y, x)));
}

// The values pass through C varargs, so their types must match the format exactly and a
// std::string needs c_str(). Text beyond 255 characters is cut off.
std::string Format(const char* format, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// Degrees and minutes with four decimals, as "ddmm.mmmm" (`degreeDigits` digits of degrees).
std::string DegreesMinutes(double degrees, int degreeDigits) {
  // Rounding to whole units before splitting lets a carry reach the degrees: 47.9999999999 becomes
  // "4800.0000" and not 47 degrees with 60 minutes. 48.1173 gives 28870380 units, that is 48
  // degrees and 70380 units, printed "4807.0380". The sign is dropped here; the callers express it
  // by a letter.
  long long units = std::llround(std::fabs(degrees) * 60.0 * 10000.0);  // 1/10000 minute
  long long whole = units / 600000;
  long long minuteUnits = units % 600000;
  return Format("%0*lld%02lld.%04lld", degreeDigits, whole, minuteUnits / 10000,
                minuteUnits % 10000);
}

// Appends the eight bytes of the double lowest first, by shifting and not by copying memory, so
// the order on the line does not depend on the machine's own.
void PutDouble(std::vector<uint8_t>& out, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Seconds of the day of an NMEA sentence's UTC time field (hhmmss or hhmmss.ss), if it has one.
std::optional<double> LineTimeStamp(const std::string& line) {
  // The kind is read behind '$' and two talker letters, as in "$GPRMC,"; the length test keeps
  // substr within the line.
  if (line.size() < 7 || line[0] != '$') return std::nullopt;
  std::string kind = line.substr(3, 3);
  int field = 0;
  if (kind == "RMC" || kind == "GGA" || kind == "GNS" || kind == "ZDA" || kind == "GBS")
    field = 1;
  else if (kind == "GLL")
    field = 5;
  else
    return std::nullopt;
  // Moves pos just behind the comma that opens the wanted field. In
  // "$GPGLL,4807.0380,N,01131.0020,E,123519.00,A" the fifth comma is the one before the time.
  size_t pos = 0;
  for (int i = 0; i < field; ++i) {
    pos = line.find(',', pos);
    if (pos == std::string::npos) return std::nullopt;
    ++pos;
  }
  // When neither a comma nor a star follows, the count becomes huge and substr takes the rest of
  // the line. An empty time field fails the length test below, so the line counts as having no
  // stamp.
  std::string text = line.substr(pos, line.find_first_of(",*", pos) - pos);
  if (text.size() < 6) return std::nullopt;
  for (int i = 0; i < 6; ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  double fraction = 0;
  // The conversion starts at the dot, so "123519.50" gives 0.5 here and 45319.5 seconds in all. A
  // bare dot at the end adds nothing.
  if (text.size() > 7 && text[6] == '.') fraction = std::atof(text.c_str() + 6);
  int h = std::stoi(text.substr(0, 2)), m = std::stoi(text.substr(2, 2)),
      s = std::stoi(text.substr(4, 2));
  return h * 3600.0 + m * 60.0 + s + fraction;
}

bool ParsePoint(const std::string& text, GeoPoint& point) {
  double lat, lon;
  char extra;
  // The %c catches trailing text: "48.1,11.5x" converts three items instead of two and is refused.
  if (std::sscanf(text.c_str(), "%lf,%lf%c", &lat, &lon, &extra) != 2) return false;
  if (std::fabs(lat) > 90 || std::fabs(lon) > 180) return false;
  point = GeoPoint{lat, lon};
  return true;
}

// The whole text must be a finite number. Empty text needs its own test, because strtod then stops
// at the terminating zero just as after a good number. `value` is overwritten even when the result
// is false.
bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == 0 && std::isfinite(value);
}

// Accepts whole numbers from -1 to 1e9, which fit an int, and leaves `value` alone otherwise.
// Callers that cannot use -1 or 0 test for it themselves.
bool ParseCount(const std::string& text, int& value) {
  double d;
  if (!ParseNumber(text, d) || d != std::floor(d) || d < -1 || d > 1e9) return false;
  value = static_cast<int>(d);
  return true;
}

// Puts the line into raw mode, so that control bytes in binary packets pass unchanged. A
// descriptor that is no terminal is left as it is, without an error.
void MakeRaw(int fd, int baud) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  // CLOCAL makes the driver ignore the modem control lines, and CREAD turns its receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  speed_t speed = vm::TermiosSpeed(baud);
  // B0 stands for an unsupported speed here. Setting it would ask the driver to hang up the line,
  // so the old speed stays instead.
  if (speed != B0) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  }
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

// ---- pieces ----

std::string NmeaSentence(const std::string& body) {
  // The checksum is the XOR of the characters between '$' and '*', written as two hex digits: "AB"
  // gives 0x41 ^ 0x42 = 0x03 and so "$AB*03".
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  return "$" + body + Format("*%02X\r\n", sum);
}

std::string NmeaLatitude(double degrees) {
  return DegreesMinutes(degrees, 2) + (degrees < 0 ? ",S" : ",N");
}

std::string NmeaLongitude(double degrees) {
  // Longitudes take three digits of degrees where latitudes take two: 11.5167 becomes
  // "01131.0020,E". Zero counts as east, and as north for a latitude.
  return DegreesMinutes(degrees, 3) + (degrees < 0 ? ",W" : ",E");
}

// Builds DLE, id, size, data, checksum, DLE, ETX. The checksum makes id, size, data and itself add
// up to 0 modulo 256: an acknowledgement (id 6) with data 254, 0 sums to 6 + 2 + 254 + 0 = 262, or
// 6, so the checksum is 250. The size is a single byte, so `data` may hold at most 255 bytes. A
// `checksumError` other than 0 spoils the sum but not the framing.
std::vector<uint8_t> GarminFrame(uint8_t id, const std::vector<uint8_t>& data,
                                 uint8_t checksumError) {
  std::vector<uint8_t> out = {DLE, id};
  uint8_t sum = static_cast<uint8_t>(id + data.size());
  // A DLE within size, data or checksum goes out twice, as the other side would otherwise take it
  // for the start of the closing DLE ETX. Size and sum count it once.
  auto stuffed = [&out](uint8_t b) {
    out.push_back(b);
    if (b == DLE) out.push_back(DLE);
  };
  stuffed(static_cast<uint8_t>(data.size()));
  for (uint8_t b : data) {
    stuffed(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  stuffed(static_cast<uint8_t>(-sum + checksumError));
  out.push_back(DLE);
  out.push_back(ETX);
  return out;
}

// Works out the place from the elapsed time alone and keeps no state, so calls for the same time
// agree whatever came between them. A circle takes precedence over a route, and a route over the
// fixed position. The course is 0 unless there is a circle or a route of two or more points.
GeoPoint PositionAt(const Options& options, double seconds, double* course) {
  double travelled = options.speed * METRES_PER_SECOND_PER_KNOT * seconds;
  double heading = 0;
  GeoPoint p = options.position;
  if (options.circleCentre && options.circleRadius > 0) {
    // Clockwise seen from above: north of the centre first, then east.
    const GeoPoint& c = *options.circleCentre;
    // Arc length divided by radius is the angle in radians. It starts at 0, due north of the
    // centre.
    double angle = travelled / options.circleRadius;
    double north = options.circleRadius * std::cos(angle);
    double east = options.circleRadius * std::sin(angle);
    p.latitude = c.latitude + north / METRES_PER_DEGREE;
    // A degree of longitude shrinks with the cosine of the latitude. ParseArguments refuses a
    // centre at a pole, where the divisor would vanish.
    p.longitude = c.longitude + east / (METRES_PER_DEGREE * std::cos(Radians(c.latitude)));
    // The direction of travel is the derivative of (north, east), that is (-sin, cos). At angle 0
    // this is atan2(1, 0), 90 degrees: eastwards from the northernmost point.
    heading = Normalised360(Degrees(std::atan2(std::cos(angle), -std::sin(angle))));
  } else if (options.route.size() == 1) {
    p = options.route[0];
  } else if (options.route.size() >= 2) {
    const auto& r = options.route;
    double total = 0;
    // The index wraps round, so the leg from the last point back to the first is part of the lap.
    for (size_t i = 0; i < r.size(); ++i) total += SegmentLength(r[i], r[(i + 1) % r.size()]);
    // Whole laps are taken off. Two points 100 m apart make a lap of 200 m, so after 250 m the
    // receiver is 50 m along the first leg. When all points coincide the lap is 0, and fmod by 0
    // would give NaN.
    double along = total > 0 ? std::fmod(travelled, total) : 0;
    for (size_t i = 0; i < r.size(); ++i) {
      const GeoPoint& a = r[i];
      const GeoPoint& b = r[(i + 1) % r.size()];
      double length = SegmentLength(a, b);
      // The last leg is taken even if rounding in the subtractions leaves `along` a little longer
      // than it, and the min below then stops at its end. A leg of no length, from a repeated
      // point, would otherwise divide by 0.
      if (along <= length || i + 1 == r.size()) {
        double f = length > 0 ? std::min(1.0, along / length) : 0;
        p.latitude = a.latitude + (b.latitude - a.latitude) * f;
        p.longitude = a.longitude + (b.longitude - a.longitude) * f;
        heading = InitialBearing(a, b);
        break;
      }
      along -= length;
    }
  }
  if (course) *course = heading;
  return p;
}

// ---- arguments ----

std::string HelpText() {
  // The default line speeds quoted in this text are decided in Baud(), so the two have to change
  // together.
  return R"(Usage: vellomap-sim [options]

Plays a GPS receiver on a new pseudo-terminal (its slave path is printed: point a COM port of
Vellomap at it, one device path per line of ComPorts.txt in the file store) or on a serial
device.

Line:
  --device PATH        use this serial device instead of a new pseudo-terminal
  --baud N             the line's speed in bit/s (default 4800, garmin 9600): a device is
                       set to it; on a pseudo-terminal the bytes go out at that pace
  --strict-baud        on a pseudo-terminal, act as a line at a wrong speed while the
                       program's side is set to another speed than --baud: what it sends
                       is lost, what it gets is random bytes
Receiver:
  --protocol P         nmea (default), tripmate (NMEA after the wake-up text "ASTRAL"),
                       garmin (the Garmin binary serial protocol), noise (random bytes)
Where it is:
  --position LAT,LON   stand here, in degrees (default 48.1173,11.5167)
  --route "LAT,LON;LAT,LON;..."
                       move from point to point and back to the first, over and over
  --circle LAT,LON,RADIUS
                       circle this centre clockwise at RADIUS metres
  --speed KNOTS        speed along the route or the circle (default 10)
  --position-noise M   each fix off north and east by normal errors of M metres standard
                       deviation (from --seed); 95 % of fixes within 2.45 M (default 0)
NMEA and Tripmate:
  --talker XX          talker letters (default GP; e.g. GN)
  --sentences LIST     comma-separated kinds among rmc, gga, gll (default rmc,gga)
  --rate HZ            fixes a second; each fix sends every chosen sentence (default 1)
  --order LIST         the sentences of each fix in this order, among rmc, gga, gll, gsa,
                       gsv (e.g. gga,rmc,gsa,gsv as SiRF receivers send them, or rmc,gga,gsa
                       as u-blox ones); instead of --sentences
  --burst              each fix (of a replayed log: its lines up to the next time stamp) in
                       one write, as USB receivers hand them over, once the line (--baud)
                       has carried the one before
  --invalid            send no fix (RMC status V, GGA without position, GLL status V)
  --replay FILE        send the lines of an NMEA log instead (lines starting with # are
                       skipped), paced by the log's own time stamps; or the bytes of a log
                       that Vellomap's "Record receiver..." wrote, at the pace they came
  --replay-speed X     run the log's time X times faster (default 1); 0 or max: as fast
                       as the line carries it (see --baud)
  --loop               start the log again at its end
Garmin:
  --refuse N           refuse the first N requests
  --silent-after N     answer N requests (the product request included), then fall silent
  --garble N           give the first N answer packets a wrong checksum
Noise:
  --seed N             random seed (default 1)
  --noise-rate N       bytes a second (default 4000)
General:
  --duration SECONDS   stop after this long (default: run until interrupted)
  --verbose            tell what happens
  --help               this text
)";
}

// Returns false for a bad command line and also for --help; `help` tells them apart, and `error`
// holds the message or the help text. Options are stored as they are read, so `o` may be partly
// changed after a failure, and a repeated option replaces its earlier value.
bool ParseArguments(int argc, const char* const* argv, Options& o, std::string& error, bool& help) {
  help = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Fetches the current option's value and moves `i` past it. The chain below calls it once,
    // after the flags without a value and before the options with one, so a new option with a
    // value needs an entry in withValue as well as a branch. The name is checked first, so that an
    // unknown option at the end of the line is reported as unknown and not as lacking a value.
    auto value = [&](std::string& out) {
      static const char* const withValue[] = {
          "--device",       "--baud",   "--protocol",     "--position",  "--route",
          "--circle",       "--speed",  "--talker",       "--sentences", "--rate",
          "--order",        "--replay", "--replay-speed", "--refuse",    "--garble",
          "--silent-after", "--seed",   "--noise-rate",   "--duration", "--position-noise"};
      if (std::find(std::begin(withValue), std::end(withValue), arg) == std::end(withValue)) {
        error = "unknown option " + arg;
        return false;
      }
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    double d = 0;
    if (arg == "--help" || arg == "-h") {
      help = true;
      error = HelpText();
      return false;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--invalid") {
      o.invalid = true;
    } else if (arg == "--strict-baud") {
      o.strictBaud = true;
    } else if (arg == "--burst") {
      o.burst = true;
    } else if (arg == "--loop") {
      o.replayLoop = true;
    } else if (!value(v)) {
      if (error.empty()) error = "unknown option " + arg;
      return false;
    } else if (arg == "--device") {
      o.device = v;
    } else if (arg == "--baud") {
      if (!ParseCount(v, o.baud) || vm::TermiosSpeed(o.baud) == B0) {
        error = "--baud: one of 1200 2400 4800 9600 19200 38400 57600 115200";
        return false;
      }
    } else if (arg == "--protocol") {
      if (v == "nmea")
        o.protocol = Protocol::Nmea;
      else if (v == "tripmate")
        o.protocol = Protocol::Tripmate;
      else if (v == "garmin")
        o.protocol = Protocol::Garmin;
      else if (v == "noise")
        o.protocol = Protocol::Noise;
      else {
        error = "--protocol: nmea, tripmate, garmin or noise";
        return false;
      }
    } else if (arg == "--position") {
      if (!ParsePoint(v, o.position)) {
        error = "--position: LAT,LON in degrees";
        return false;
      }
    } else if (arg == "--route") {
      o.route.clear();
      // With blanks for semicolons the stream splits the points and skips empty ones:
      // "48.1,11.5;48.2,11.6;" gives two. A blank inside a point splits it too and makes it
      // invalid.
      for (char& c : v)
        if (c == ';') c = ' ';
      std::istringstream in(v);
      std::string point;
      while (in >> point) {
        GeoPoint p;
        if (!ParsePoint(point, p)) {
          error = "--route: points LAT,LON separated by ';'";
          return false;
        }
        o.route.push_back(p);
      }
      if (o.route.empty()) {
        error = "--route: at least one point";
        return false;
      }
    } else if (arg == "--circle") {
      double lat, lon, radius;
      char extra;
      if (std::sscanf(v.c_str(), "%lf,%lf,%lf%c", &lat, &lon, &radius, &extra) != 3 ||
          std::fabs(lat) >= 90 || std::fabs(lon) > 180 || !(radius > 0)) {
        error = "--circle: LAT,LON,RADIUS (metres, above 0)";
        return false;
      }
      o.circleCentre = GeoPoint{lat, lon};
      o.circleRadius = radius;
    } else if (arg == "--speed") {
      if (!ParseNumber(v, o.speed) || o.speed < 0) {
        error = "--speed: knots, 0 or more";
        return false;
      }
    } else if (arg == "--position-noise") {
      if (!ParseNumber(v, o.positionNoise) || !(o.positionNoise >= 0) || o.positionNoise > 1e5) {
        error = "--position-noise: metres, 0 or more";
        return false;
      }
    } else if (arg == "--talker") {
      if (v.size() != 2) {
        error = "--talker: two letters";
        return false;
      }
      o.talker = v;
    } else if (arg == "--sentences") {
      // Naming any sentences replaces the default choice instead of adding to it.
      o.rmc = o.gga = o.gll = false;
      for (char& c : v)
        if (c == ',') c = ' ';
      std::istringstream in(v);
      std::string kind;
      while (in >> kind) {
        if (kind == "rmc")
          o.rmc = true;
        else if (kind == "gga")
          o.gga = true;
        else if (kind == "gll")
          o.gll = true;
        else {
          error = "--sentences: rmc, gga, gll";
          return false;
        }
      }
    } else if (arg == "--order") {
      o.order.clear();
      o.rmc = o.gga = o.gll = false;
      for (char& c : v)
        if (c == ',') c = ' ';
      std::istringstream in(v);
      for (std::string kind; in >> kind;) {
        if (kind != "rmc" && kind != "gga" && kind != "gll" && kind != "gsa" && kind != "gsv") {
          error = "--order: rmc, gga, gll, gsa, gsv";
          return false;
        }
        // The flags are kept in step with the list, but SendFix goes by `order` whenever that is
        // not empty. A kind named twice stays in the list twice and is sent twice in each fix.
        o.rmc = o.rmc || kind == "rmc";
        o.gga = o.gga || kind == "gga";
        o.gll = o.gll || kind == "gll";
        o.order.push_back(kind);
      }
      if (o.order.empty()) {
        error = "--order: at least one sentence";
        return false;
      }
    } else if (arg == "--rate") {
      if (!ParseNumber(v, o.rate) || !(o.rate > 0) || o.rate > 1000) {
        error = "--rate: fixes a second, above 0";
        return false;
      }
    } else if (arg == "--replay") {
      o.replayFile = v;
    } else if (arg == "--replay-speed") {
      if (v == "max") {
        // 0 stands for no pacing by the log's time in both replay steps, which would otherwise
        // divide by the speed.
        o.replaySpeed = 0;
      } else if (!ParseNumber(v, o.replaySpeed) || !(o.replaySpeed >= 0) ||
                 !std::isfinite(o.replaySpeed)) {
        error = "--replay-speed: 0 or above, or max";
        return false;
      }
    } else if (arg == "--refuse") {
      if (!ParseCount(v, o.refuse) || o.refuse < 0) {
        error = "--refuse: a count";
        return false;
      }
    } else if (arg == "--silent-after") {
      // HandleGarminPacket takes a negative count to mean no limit, so a negative number is not
      // accepted as a value here.
      if (!ParseCount(v, o.silentAfter) || o.silentAfter < 0) {
        error = "--silent-after: a count";
        return false;
      }
    } else if (arg == "--garble") {
      if (!ParseCount(v, o.garble) || o.garble < 0) {
        error = "--garble: a count";
        return false;
      }
    } else if (arg == "--seed") {
      // The range is that of uint32_t; converting a double outside it would be undefined.
      if (!ParseNumber(v, d) || d < 0 || d > 4294967295.0) {
        error = "--seed: a whole number";
        return false;
      }
      o.seed = static_cast<uint32_t>(d);
    } else if (arg == "--noise-rate") {
      if (!ParseCount(v, o.noiseBytesPerSecond) || o.noiseBytesPerSecond < 1) {
        error = "--noise-rate: bytes a second";
        return false;
      }
    } else if (arg == "--duration") {
      // 0 is accepted and means no time limit, as Run tests for a duration above 0.
      if (!ParseNumber(v, o.duration) || o.duration < 0) {
        error = "--duration: seconds";
        return false;
      }
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

// ---- the receiver ----

Simulator::Simulator(Options options) : options_(std::move(options)) {
  // The two countdowns are used up while the receiver runs; options_ keeps the numbers asked for.
  refusalsLeft_ = options_.refuse;
  garblesLeft_ = options_.garble;
  // The generator in NoiseByte would return zeros for ever from a state of 0. ParseArguments
  // limits the seed to 32 bits, so the upper half of the constant remains whatever the seed. The
  // position errors have a generator of their own, so noise bytes do not change their sequence.
  noiseState_ = 0x9E3779B97F4A7C15ull ^ options_.seed;
  fixErrors_.seed(options_.seed);
}

GeoPoint Displaced(GeoPoint p, double north, double east) {
  // GRS 80: semi-major axis and squared eccentricity.
  constexpr double A = 6378137.0;
  constexpr double E2 = 0.00669438002290;
  // North and east offsets are divided by the ellipsoid's two radii of curvature at this latitude,
  // along the meridian and across it. At the equator w is 1, which makes a degree of latitude
  // about 110574 m and one of longitude about 111319 m. The result is a first-order step, meant
  // for offsets small against the radii.
  const double phi = Radians(p.latitude);
  const double w = 1.0 - E2 * std::sin(phi) * std::sin(phi);
  const double meridian = A * (1.0 - E2) / (w * std::sqrt(w));
  const double normal = A / std::sqrt(w);
  p.latitude += Degrees(north / meridian);
  p.longitude += Degrees(east / (normal * std::cos(phi)));
  return p;
}

GeoPoint Simulator::WithError(GeoPoint p) {
  if (!(options_.positionNoise > 0)) return p;
  // The distribution is made anew for each fix and so carries no spare value over; fixErrors_
  // alone holds the state. North is drawn before east, an order that has to stay if a seed is to
  // give the same track.
  std::normal_distribution<double> error(0.0, options_.positionNoise);
  const double north = error(fixErrors_);
  const double east = error(fixErrors_);
  return Displaced(p, north, east);
}

Simulator::~Simulator() {
  // The thread uses fd_ until it has ended, so joining must come before closing.
  Stop();
  if (fd_ >= 0) close(fd_);
}

// Has to succeed before Start: Run reads fd_, path_ and the loaded log without taking the lock.
// When it fails halfway, the destructor closes a descriptor that was already opened.
bool Simulator::Open(std::string& error) {
  if (!options_.replayFile.empty()) {
    std::ifstream in(options_.replayFile, std::ios::binary);
    if (!in) {
      error = "cannot read " + options_.replayFile;
      return false;
    }
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // True means that the file starts as a receiver log, even if it is cut short; its whole
    // records are used. Without any record it is an error, not a reason to try the file as NMEA
    // text.
    if (ParseReceiverLog(contents, replayChunks_)) {
      if (replayChunks_.empty()) {
        error = options_.replayFile + ": no whole record in the receiver log";
        return false;
      }
    }
    // A receiver log leaves this stream empty, so its bytes are not split into lines a second
    // time.
    std::istringstream lines(replayChunks_.empty() ? contents : std::string());
    std::string line;
    while (std::getline(lines, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      // The line ends are removed here and ReplayStep adds CR LF again, so logs with either kind
      // of line end are sent alike.
      if (!line.empty() && line[0] != '#') replayLines_.push_back(line);
    }
  }
  if (!options_.device.empty()) {
    // O_NOCTTY keeps the device from becoming this process's controlling terminal. O_NONBLOCK
    // keeps a stalled line from holding up the loop in Run.
    fd_ = open(options_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error = "cannot open " + options_.device + ": " + std::strerror(errno);
      return false;
    }
    MakeRaw(fd_, Baud());
    path_ = options_.device;
    // A device gives no sign of a program at its other end, so it counts as attached from the
    // start.
    attached_.store(true);
    return true;
  }
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  char name[128];
  // The order matters: the slave can be opened only after grantpt and unlockpt have prepared it.
  if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 || ptsname_r(fd_, name, sizeof name)) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  isPty_ = true;
  path_ = name;
  // Raw from the start: no echo of what the program sends, no line editing.
  MakeRaw(fd_, Baud());
  // Opening and closing the slave once puts the master in its hung-up state, which it leaves
  // when a program opens the slave: so we can tell when somebody listens.
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) close(slave);
  return true;
}

// The previous thread must have been joined, since assigning to a std::thread that is still
// joinable ends the program. Simulated time starts at 0 when Run begins.
void Simulator::Start() {
  stop_.store(false);
  thread_ = std::thread([this] { Run(); });
}

// Does nothing harmful when no thread was started or it has already been joined. It must not be
// called on the simulator's own thread, which cannot join itself. A Write waiting on a full line
// can delay the return by about a second.
void Simulator::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

// Goes past outbox_, so the bytes are neither paced nor replaced at a wrong speed, and they may
// land between two pieces of a queued sentence.
void Simulator::WriteRaw(const std::vector<uint8_t>& bytes) { Write(bytes); }

// Returns a copy made under the lock, because the simulator's thread may be appending meanwhile.
std::vector<uint8_t> Simulator::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<uint8_t> Simulator::Sent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

// Holds the lock until it is done, so bytes of two callers never mix within one call, and Sent and
// Received wait as well. What the line has not taken after 100 tries, each waiting up to 10 ms for
// room, is dropped without a report.
void Simulator::Write(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) return;
  size_t done = 0;
  for (int tries = 0; done < bytes.size() && tries < 100; ++tries) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
  // Only bytes really written are recorded, and only up to the limit: with 1048570 in the log and
  // 10 just written, 6 are kept.
  size_t keep = std::min(done, LOG_LIMIT - std::min(LOG_LIMIT, sent_.size()));
  sent_.insert(sent_.end(), bytes.begin(), bytes.begin() + static_cast<long>(keep));
}

int Simulator::Baud() const {
  // A speed of 0 or less in the options means that none was chosen, and the protocol decides.
  if (options_.baud > 0) return options_.baud;
  return options_.protocol == Protocol::Garmin ? 9600 : 4800;
}

void Simulator::Queue(const std::vector<uint8_t>& bytes) {
  // outbox_ is used without a lock, since the code that touches it runs on the thread of Run.
  // Other threads have WriteRaw.
  outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
}

void Simulator::Queue(const std::string& text) {
  outbox_.insert(outbox_.end(), text.begin(), text.end());
}

// Sends what the line has carried since the last call.
void Simulator::Drain(double now) {
  if (options_.burst) {
    // All that is queued, one fix or one second of a log, in one write.
    if (outbox_.empty() || now < lineFreeAt_) return;
    if (WrongSpeed())
      for (uint8_t& b : outbox_) b = NoiseByte();
    Write(outbox_);
    lineFreeAt_ = now + static_cast<double>(outbox_.size()) * 10.0 / Baud();
    outbox_.clear();
    return;
  }
  if (outbox_.empty()) {
    // Idle time earns nothing. If credit built up while the queue was empty, the next fix would
    // leave all at once instead of at the line's pace.
    credit_ = 0;
    lastDrain_ = now;
    return;
  }
  // Credit counts bytes the line could have carried: 480 a second at 4800 bit/s, or 0.96 in a pass
  // of 2 ms. The fraction stays in credit_ for later passes, without which such a slow line would
  // never send anything.
  credit_ += (now - lastDrain_) * Baud() / 10.0;
  lastDrain_ = now;
  size_t n = std::min(outbox_.size(), static_cast<size_t>(credit_));
  if (n == 0) return;
  std::vector<uint8_t> piece(outbox_.begin(), outbox_.begin() + static_cast<long>(n));
  // Each byte is replaced by a random one, so a wrong speed changes the content but not the amount
  // or the timing.
  if (WrongSpeed())
    for (uint8_t& b : piece) b = NoiseByte();
  Write(piece);
  outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<long>(n));
  credit_ -= static_cast<double>(n);
}

uint8_t Simulator::NoiseByte() {
  // A xorshift generator on 64 bits. The same seed gives the same bytes, and the sequence is
  // shared by the noise protocol and by output at a wrong speed.
  noiseState_ ^= noiseState_ << 13;
  noiseState_ ^= noiseState_ >> 7;
  noiseState_ ^= noiseState_ << 17;
  return static_cast<uint8_t>(noiseState_ >> 24);
}

bool Simulator::WrongSpeed() const {
  if (!options_.strictBaud || !isPty_) return false;
  // The two sides of a pseudo-terminal share one set of line settings: the master reads the
  // speed the program gave the slave.
  termios t{};
  // Settings that cannot be read count as a right speed, so the data then passes unchanged.
  if (tcgetattr(fd_, &t) != 0) return false;
  return cfgetospeed(&t) != vm::TermiosSpeed(Baud());
}

void Simulator::Detached() {
  // The next program to open the line must not get the rest of a sentence, or have its first bytes
  // joined to half a packet. The place in a replayed log and the counters are kept.
  outbox_.clear();
  // A Tripmate falls asleep again when the program lets go of the line.
  awake_.store(false);
  wakeText_.clear();
  inFrame_ = false;
  framePendingDle_ = false;
  frame_.clear();
}

void Simulator::Run() {
  using Clock = std::chrono::steady_clock;
  // The steady clock does not jump when the system time is set, which would upset the pacing.
  const auto start = Clock::now();
  double nextFix = 0;
  double lastNoise = 0;
  uint8_t buffer[4096];
  while (!stop_.load()) {
    double now = std::chrono::duration<double>(Clock::now() - start).count();
    // The time counts from the start of the run, including any time in which no program had the
    // terminal open.
    if (options_.duration > 0 && now >= options_.duration) break;

    pollfd p{fd_, POLLIN, 0};
    // Waits at most 2 ms, which sets the rhythm for everything below when no input arrives.
    int ready = poll(&p, 1, 2);
    // The master reports POLLHUP while no program has the slave open. Nothing is produced or
    // replayed in that state.
    bool hungUp = isPty_ && ready > 0 && (p.revents & POLLHUP);
    if (hungUp) {
      // exchange returns the former value, so the clean-up runs once for each departure and not in
      // every pass.
      if (attached_.exchange(false)) {
        Detached();
        if (options_.verbose)
          std::fprintf(stderr, "vellomap-sim: the program let go of %s\n", path_.c_str());
      }
      // poll returns at once while the line is hung up, so without this pause the loop would take
      // a whole processor.
      usleep(10000);
      continue;
    }
    if (isPty_ && !attached_.exchange(true)) {
      if (options_.verbose)
        std::fprintf(stderr, "vellomap-sim: a program opened %s\n", path_.c_str());
      // A newly attached program gets its first fix at once, and no noise is owed for the time
      // nobody was listening.
      nextFix = now;
      lastNoise = now;
    }
    if (ready > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      // At a wrong speed the bytes are still read, which keeps the terminal's buffer from filling,
      // but they are neither interpreted nor recorded.
      if (n > 0 && !WrongSpeed()) Take(buffer, static_cast<size_t>(n), now);
    }

    switch (options_.protocol) {
      case Protocol::Tripmate:
        // An unwoken Tripmate stays quiet; once awake it goes through the same steps as an NMEA
        // receiver.
        if (!awake_.load()) break;
        [[fallthrough]];
      case Protocol::Nmea:
        if (!replayChunks_.empty()) {
          ReplayChunkStep(now);
        } else if (!replayLines_.empty()) {
          ReplayStep(now);
        } else if (now >= nextFix) {
          SendFix(now);
          // Adding to the planned time and not to `now` keeps the average rate exact although each
          // pass comes a little late.
          nextFix += 1.0 / options_.rate;
          if (nextFix < now) nextFix = now;  // fell behind: no burst to catch up
        }
        break;
      case Protocol::Noise: {
        size_t due = static_cast<size_t>((now - lastNoise) * options_.noiseBytesPerSecond);
        // lastNoise stays put until a whole byte is due, so low rates add up over several passes:
        // at 100 bytes a second one is due after 10 ms. At most 4096 bytes go out in a pass, and
        // anything above that is forgotten.
        if (due == 0) break;
        lastNoise = now;
        std::vector<uint8_t> noise(std::min<size_t>(due, 4096));
        for (uint8_t& b : noise) b = NoiseByte();
        // Noise keeps to its own rate and is not slowed to the line's speed.
        Write(noise);
        break;
      }
      case Protocol::Garmin:
        // It only answers; a recorded Garmin link is played back as it came.
        if (!replayChunks_.empty()) ReplayChunkStep(now);
        break;
    }
    // Comes after the production step, so what was just queued can begin to leave in the same
    // pass.
    Drain(now);
  }
}

void Simulator::Take(const uint8_t* bytes, size_t n, double now) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t keep = std::min(n, LOG_LIMIT - std::min(LOG_LIMIT, received_.size()));
    received_.insert(received_.end(), bytes, bytes + keep);
  }
  if (options_.protocol == Protocol::Tripmate && !awake_.load()) {
    // The wake-up text may arrive split over several reads, so the pieces are collected before
    // searching.
    wakeText_.append(reinterpret_cast<const char*>(bytes), n);
    if (wakeText_.find("ASTRAL") != std::string::npos) {
      awake_.store(true);
      if (options_.verbose) std::fprintf(stderr, "vellomap-sim: woken up\n");
    } else if (wakeText_.size() > 64) {
      // A word not yet complete can have at most five letters at the end, so the last eight
      // characters suffice to find it later.
      wakeText_.erase(0, wakeText_.size() - 8);
    }
  }
  if (options_.protocol == Protocol::Garmin)
    for (size_t i = 0; i < n; ++i) TakeGarminByte(bytes[i], now);
}

// Garmin packets from the program: DLE starts one, DLE ETX ends it, a DLE in the body comes
// doubled, and a DLE followed by anything else starts a new packet.
void Simulator::TakeGarminByte(uint8_t byte, double now) {
  // Bytes outside a packet are skipped until a DLE. From then on frame_ collects id, size, data
  // and checksum with doubled DLEs reduced to one.
  if (!inFrame_) {
    if (byte == DLE) {
      inFrame_ = true;
      framePendingDle_ = false;
      frame_.clear();
    }
    return;
  }
  if (framePendingDle_) {
    framePendingDle_ = false;
    if (byte == DLE) {
      frame_.push_back(DLE);
    } else if (byte == ETX) {
      inFrame_ = false;
      // id, size, data, checksum
      if (frame_.size() >= 3 && frame_[1] + 3u == frame_.size()) {
        uint8_t sum = 0;
        for (uint8_t b : frame_) sum = static_cast<uint8_t>(sum + b);
        if (sum == 0)
          HandleGarminPacket(frame_[0], std::vector<uint8_t>(frame_.begin() + 2, frame_.end() - 1),
                             now);
      }
    } else {
      // The byte is the id of a new packet. This recovers the stream after a lost ending, or after
      // listening began in the middle of a packet.
      frame_.assign(1, byte);
    }
    return;
  }
  // While frame_ is empty the byte is the id, which is never doubled, so it is taken as it is.
  if (byte == DLE && !frame_.empty()) {
    framePendingDle_ = true;
    return;
  }
  frame_.push_back(byte);
  // The longest valid packet has 255 data bytes and so 258 in frame_. The limit stops endless
  // growth when the input has no DLE.
  if (frame_.size() > 300) inFrame_ = false;  // no packet is that long
}

void Simulator::HandleGarminPacket(uint8_t id, const std::vector<uint8_t>& data, double now) {
  if (id == ID_ACK) {
    acksSeen_.fetch_add(1);
    return;
  }
  bool product = id == ID_PRODUCT_REQUEST;
  bool position = id == ID_COMMAND && !data.empty() && data[0] == COMMAND_TRANSFER_POSITION;
  // Other packets are ignored and not refused, and they do not count as requests.
  if (!product && !position) return;
  requestsSeen_.fetch_add(1);
  if (refusalsLeft_ > 0) {
    // A refusal is no answer and does not count towards silentAfter: with 2 refusals and a limit
    // of 3, requests 3 to 5 are answered and later ones are not.
    --refusalsLeft_;
    refusalsSent_.fetch_add(1);
    Queue(GarminFrame(ID_NAK, {id, 0}));
    return;
  }
  // A limit of 0 leaves every request that is not refused without an answer. Requests are counted
  // even when nothing is sent.
  if (options_.silentAfter >= 0 && answersSent_.load() >= options_.silentAfter) return;
  // The acknowledgement names the id it is for. It is queued in one piece with the data packet, so
  // nothing can come between them.
  std::vector<uint8_t> answer = GarminFrame(ID_ACK, {id, 0});
  std::vector<uint8_t> body;
  uint8_t answerId;
  if (product) {
    answerId = ID_PRODUCT_DATA;
    // Both numbers go low byte first: 0x0096 is 150 and 0x012C is 300. A zero byte ends the text
    // behind them.
    body = {0x96, 0x00, 0x2C, 0x01};  // product 150, software version 3.00
    for (char c : std::string("vellomap-sim")) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
  } else {
    answerId = ID_POSITION;
    GeoPoint p = WithError(PositionAt(options_, now, nullptr));
    // The protocol carries the position as two doubles in radians, latitude first, 16 bytes in
    // all.
    PutDouble(body, Radians(p.latitude));
    PutDouble(body, Radians(p.longitude));
  }
  uint8_t checksumError = 0;
  if (garblesLeft_ > 0) {
    --garblesLeft_;
    // Any value but 0 makes the sum wrong. The acknowledgement was built before and keeps its
    // right checksum, so only the data packet is spoiled.
    checksumError = 0x5A;
  }
  std::vector<uint8_t> packet = GarminFrame(answerId, body, checksumError);
  answer.insert(answer.end(), packet.begin(), packet.end());
  Queue(answer);
  answersSent_.fetch_add(1);
  if (options_.verbose)
    std::fprintf(stderr, "vellomap-sim: answered a %s request\n", product ? "product" : "position");
}

void Simulator::SendFix(double now) {
  double course = 0;
  // The error is drawn once for the whole fix, so all its sentences give the same place.
  GeoPoint p = WithError(PositionAt(options_, now, &course));
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  std::tm utc{};
  gmtime_r(&ts.tv_sec, &utc);
  std::string time =
      Format("%02d%02d%02d.%02ld", utc.tm_hour, utc.tm_min, utc.tm_sec, ts.tv_nsec / 10000000);
  std::string date = Format("%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
  std::string lat = NmeaLatitude(p.latitude), lon = NmeaLongitude(p.longitude);
  const std::string& t = options_.talker;
  std::string rmc, gga, gll;
  if (options_.invalid) {
    // The empty fields keep their commas, as a reader finds each value by its position. Time and
    // date are sent even without a fix.
    rmc = NmeaSentence(t + "RMC," + time + ",V,,,,,,," + date + ",,,N");
    gga = NmeaSentence(t + "GGA," + time + ",,,,,0,00,99.99,,,,,,");
    gll = NmeaSentence(t + "GLL,,,,," + time + ",V,N");
  } else {
    rmc = NmeaSentence(t + "RMC," + time + ",A," + lat + "," + lon + "," +
                       Format("%.1f,%.1f,", options_.speed, course) + date + ",,,A");
    gga = NmeaSentence(t + "GGA," + time + "," + lat + "," + lon + ",1,08,0.9,545.4,M,46.9,M,,");
    gll = NmeaSentence(t + "GLL," + lat + "," + lon + "," + time + ",A,A");
  }
  std::string out;
  int positions = 0;
  if (options_.order.empty()) {
    if (options_.rmc) out += rmc;
    if (options_.gga) out += gga;
    if (options_.gll) out += gll;
    // Each flag adds 0 or 1; the sum is what sentencesSent_ grows by.
    positions = options_.rmc + options_.gga + options_.gll;
  } else {
    for (const std::string& kind : options_.order) {
      if (kind == "rmc") out += rmc;
      if (kind == "gga") out += gga;
      if (kind == "gll") out += gll;
      // The satellite sentences are fixed text unrelated to the position, and they are left out of
      // the count below.
      if (kind == "gsa") out += NmeaSentence(t + "GSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
      if (kind == "gsv")
        out += NmeaSentence(t + "GSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");
      positions += kind == "rmc" || kind == "gga" || kind == "gll";
    }
  }
  // A receiver cannot say more than its line carries: a fix that finds the line a second
  // behind is not sent.
  if (outbox_.size() > LineSecond()) return;
  // A fix is queued whole or not at all, and the counters rise only for one that was queued.
  Queue(out);
  sentencesSent_.fetch_add(positions);
  fixesSent_.fetch_add(1);
}

void Simulator::ReplayStep(double now) {
  // Queues lines until one carries a new time stamp that is not due yet. Lines with the same
  // stamp, or with none, follow the line before them without a wait.
  while (replayIndex_ < replayLines_.size()) {
    const std::string& line = replayLines_[replayIndex_];
    std::optional<double> stamp = LineTimeStamp(line);
    if (stamp && replayStamp_ && *stamp != *replayStamp_) {
      // In bursts a second's lines go before the next second's are queued.
      if (options_.burst && !outbox_.empty()) return;
      // The due time is fixed when the new stamp is first met. Working it out again in every pass
      // would push it ahead of `now` for ever.
      if (!replayDue_) {
        // From 86399 to 0 the difference becomes 1 second by adding a day. A stamp one second back
        // becomes 86399 and is cut to 1 by the next rule. At twice the speed, a gap of 1 second is
        // waited for 0.5 seconds.
        double gap = *stamp - *replayStamp_;
        if (gap < 0) gap += 86400;  // past midnight
        if (gap > 5) gap = 1;       // a jump in the log: do not sit there
        replayDue_ = options_.replaySpeed > 0 ? now + gap / options_.replaySpeed : now;
      }
      if (now < *replayDue_) return;
      replayDue_.reset();
    }
    if (outbox_.size() > LineSecond()) return;  // the line is behind: wait for it
    if (stamp) replayStamp_ = stamp;
    Queue(line + "\r\n");
    sentencesSent_.fetch_add(1);
    ++replayIndex_;
  }
  if (options_.replayLoop) {
    replayIndex_ = 0;
    // Without a former stamp the first line goes at once, and no gap is reckoned from the log's
    // end to its start.
    replayStamp_.reset();
  } else {
    // Set when the last line has been queued; Drain may still be sending it.
    replayFinished_.store(true);
  }
}

// Each record goes when the log's time since its first record has passed (divided by the
// speed), and not before the line has carried what went before it: the pieces keep their
// order and, at a speed the line can carry, their gaps.
void Simulator::ReplayChunkStep(double now) {
  while (replayIndex_ < replayChunks_.size()) {
    const LogChunk& chunk = replayChunks_[replayIndex_];
    // Due times are reckoned from the moment the first record was met and not from the record
    // before, so small delays do not add up. With the first record at 2000 ms, one at 3500 ms is
    // due 0.75 seconds after the base at twice the speed.
    if (!replayBase_) replayBase_ = now;
    if (options_.replaySpeed > 0) {
      // Cannot fall below 0, because ParseReceiverLog rejects a record earlier than the one before
      // it.
      const double logSeconds = static_cast<double>(chunk.ms - replayChunks_.front().ms) / 1000.0;
      if (now < *replayBase_ + logSeconds / options_.replaySpeed) return;
    }
    if (outbox_.size() > LineSecond()) return;  // the line is behind: wait for it
    Queue(chunk.bytes);
    ++replayIndex_;
  }
  if (options_.replayLoop) {
    replayIndex_ = 0;
    // The next round takes a new base, so its first record is due at once.
    replayBase_.reset();
  } else if (outbox_.empty()) {
    // Set only after the outbox is empty, so the last bytes have been handed to Write by then.
    replayFinished_.store(true);
  }
}

// Reads a header followed by records of the form "ms count", a line end, `count` bytes and another
// line end. False means only that the header is missing; a damaged or cut record ends the reading,
// and the records before it are kept. `complete` becomes true only when the last record ends
// exactly at the end of the contents.
bool ParseReceiverLog(const std::string& contents, std::vector<LogChunk>& chunks, bool* complete) {
  chunks.clear();
  if (complete) *complete = false;
  // The array's size includes the terminating zero, which is not in the file.
  const size_t headerBytes = sizeof RECEIVER_LOG_HEADER - 1;
  if (contents.compare(0, headerBytes, RECEIVER_LOG_HEADER) != 0) return false;
  size_t at = headerBytes;
  uint64_t lastMs = 0;
  // A decimal number of at most 19 digits ended by `end`; false when there is none.
  auto number = [&](char end, uint64_t& value) {
    value = 0;
    size_t digits = 0;
    while (at < contents.size() && contents[at] >= '0' && contents[at] <= '9') {
      // Nineteen nines are still below 2 to the power of 64, so the sum cannot overflow.
      if (++digits > 19) return false;
      value = value * 10 + static_cast<uint64_t>(contents[at] - '0');
      ++at;
    }
    if (digits == 0 || at >= contents.size() || contents[at] != end) return false;
    ++at;
    return true;
  };
  while (at < contents.size()) {
    uint64_t ms = 0, count = 0;
    if (!number(' ', ms) || !number('\n', count)) return true;
    // The order of the tests matters: the sizes are unsigned, and only after `count` is known to
    // fit can it be subtracted without wrapping round. One more byte must remain for the closing
    // line end. Equal times are allowed.
    if (count == 0 || count > contents.size() - at || contents.size() - at - count < 1 ||
        contents[at + count] != '\n' || ms < lastMs)
      return true;
    LogChunk chunk;
    chunk.ms = ms;
    // The bytes are taken by their count and not by looking for a line end, so they may contain
    // any value.
    chunk.bytes.assign(contents.begin() + static_cast<long>(at),
                       contents.begin() + static_cast<long>(at + count));
    chunks.push_back(std::move(chunk));
    // Steps over the data and its line end: for "120 3", a line end, "abc" and a line end, that is
    // 4 bytes.
    at += count + 1;
    lastMs = ms;
  }
  if (complete) *complete = true;
  return true;
}

}  // namespace vm::sim
