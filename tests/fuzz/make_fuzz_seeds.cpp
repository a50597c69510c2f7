// Writes the seed corpora of the fuzz targets into the folder named on the command line
// (tests/data/fuzz), one folder per target, with the program's own encoders: a few real
// files of each kind, and a few at the edges of their format (values at their limits, names
// that fill their fields, a part record at the end).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/records.h"
#include "platform/wide.h"
#include "voice/words.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Set by main before the first writer runs; Write puts each target's folder below it.
std::filesystem::path root;

// Running the program again replaces files of the same name. Nothing is deleted, so a seed that is
// renamed here leaves its old file behind in the corpus.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(root / target);
  std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

void Write(const std::string& target, const std::string& name, const std::string& text) {
  Write(target, name, Bytes(text.begin(), text.end()));
}

// Record i is encoded at byte i * size, so size must be the full length that encode writes; a
// smaller one would let the last record run past the buffer. An empty list gives an empty file.
template <typename T, typename Encode>
Bytes Records(const std::vector<T>& records, size_t size, Encode encode) {
  Bytes bytes(records.size() * size);
  for (size_t i = 0; i < records.size(); ++i) encode(records[i], &bytes[i * size]);
  return bytes;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

void Tracks() {
  // The date, hour and minute are the same for each point, so the seconds alone order the walk: 1,
  // 31, 59.
  auto point = [](float lat, float lon, uint8_t second, float speed) {
    vm::TrackPoint p;
    p.latitude = lat;
    p.longitude = lon;
    p.day = 5;
    p.month = 6;
    p.year = 2002;
    p.hour = 14;
    p.minute = 3;
    p.second = second;
    p.speed = speed;
    return p;
  };
  std::vector<vm::TrackPoint> walk = {point(49.995f, 14.005f, 1, 2.5f),
                                      point(49.99f, 14.02f, 31, 3.1f),
                                      point(49.985f, 14.04f, 59, 10.4f)};
  Write("track_fuzz", "walk.trk", Records(walk, vm::TRACK_POINT_SIZE, vm::EncodeTrackPoint));
  std::vector<vm::TrackPoint> one = {point(49.99f, 14.03f, 0, 0.0f)};
  Write("track_fuzz", "one-point.trk", Records(one, vm::TRACK_POINT_SIZE, vm::EncodeTrackPoint));
  // 255 and 65535 are the largest values of one and two bytes, so no calendar field here is a real
  // one. The speed is finite but close to the float limit, where a conversion by a factor above
  // about 1.0008 overflows to infinity.
  vm::TrackPoint wild = point(NaN, INF, 255, 3.4e38f);
  wild.day = 255;
  wild.month = 255;
  wild.year = 65535;
  wild.hour = 255;
  wild.minute = 255;
  std::vector<vm::TrackPoint> edges = {wild, point(-90.0f, 180.0f, 0, -INF),
                                       point(1e30f, -1e30f, 60, NaN)};
  Bytes bytes = Records(edges, vm::TRACK_POINT_SIZE, vm::EncodeTrackPoint);
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7});  // a part record at the end
  Write("track_fuzz", "edges.trk", bytes);
}

void Ways() {
  // A way is a bare run of little-endian floats, latitude before longitude, eight bytes a vertex.
  // The walk's eight values make four vertices in 32 bytes.
  auto way = [](const std::vector<float>& values) {
    Bytes bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) vm::PutLeF32(&bytes[4 * i], values[i]);
    return bytes;
  };
  Write("way_fuzz", "walk.way",
        way({49.995f, 14.005f, 49.99f, 14.02f, 49.985f, 14.04f, 49.96f, 14.06f}));
  // Seven pairs: the first two spoil one half of a position each, the next two sit exactly on the
  // poles and the date line, and the last is negative zero, which equals zero but differs in its
  // sign bit.
  Bytes edges = way({NaN, 14.0f, 50.0f, INF, 90.0f, -180.0f, -90.0f, 180.0f, 1e38f, -1e38f,
                     0.0f, 0.0f, -0.0f, -0.0f});
  // Three bytes are less than one float, so the file ends at 56 + 3 = 59 bytes, inside a value.
  edges.insert(edges.end(), {9, 9, 9});
  Write("way_fuzz", "edges.way", edges);
}

void Waypoints() {
  auto waypoint = [](float lat, float lon, const std::u16string& name) {
    vm::Waypoint w;
    w.x = 17;
    w.y = 23;
    w.latitude = lat;
    w.longitude = lon;
    vm::WideCopy(w.name, vm::WAYPOINT_NAME_UNITS, name);
    return w;
  };
  std::vector<vm::Waypoint> two = {waypoint(49.99f, 14.01f, u"Bridge"),
                                   waypoint(49.98f, 14.05f, u"Mill")};
  Write("waypoints_fuzz", "two.dat", Records(two, vm::WAYPOINT_SIZE, vm::EncodeWaypoint));
  std::vector<vm::Waypoint> edge = {waypoint(NaN, -INF, u"Thirty-seven characters, the longest"),
                                    waypoint(50.0f, 14.0f, u"")};
  // A name starts 16 bytes into its record, so the second one's is at WAYPOINT_SIZE + 16, two
  // bytes a unit. It is patched after encoding, which would otherwise overwrite it.
  Bytes bytes = Records(edge, vm::WAYPOINT_SIZE, vm::EncodeWaypoint);
  // The second's name fills all of its field, without a terminator, by hand.
  for (size_t i = 0; i < vm::WAYPOINT_NAME_UNITS; ++i)
    vm::PutLeU16(&bytes[vm::WAYPOINT_SIZE + 16 + 2 * i], static_cast<uint16_t>(u'A' + i % 26));
  bytes.insert(bytes.end(), 50, 0x41);  // a part record
  Write("waypoints_fuzz", "edges.dat", bytes);
}

Bytes Definition(const vm::MapDefinition& d) {
  Bytes bytes(vm::MAP_DEFINITION_SIZE);
  vm::EncodeMapDefinition(d, bytes.data());
  return bytes;
}

void MapDefinitions() {
  vm::MapDefinition d;
  // The three pixels must not lie on one line, or they fix no map. From the first, the others are
  // (55, 1) and (25, 39) away, and 55 * 39 - 1 * 25 = 2120 is not zero.
  const int32_t x[3] = {5, 60, 30}, y[3] = {5, 6, 44};
  for (int k = 0; k < 3; ++k) {
    d.calibration.pixelX[k] = x[k];
    d.calibration.pixelY[k] = y[k];
    d.calibration.longitude[k] = 14.0f + 0.0012f * static_cast<float>(x[k]);
    d.calibration.latitude[k] = 50.0f - 0.0007f * static_cast<float>(y[k]);
  }
  vm::WideCopy(d.mapFilePath, vm::PATH_UNITS, u"\\fuzz.map");
  vm::WideCopy(d.bitmapPath, vm::PATH_UNITS, u"\\fuzz.bmp");
  // The name and size match the picture that SmallBmp in fuzz_store.h builds and ShowSmallMap
  // stores.
  d.bitmapWidth = 64;
  d.bitmapHeight = 48;
  Write("map_definition_fuzz", "calibrated.map", Definition(d));

  // With points 0 and 1 equal, one of the two differences is (0, 0) and the determinant becomes 0,
  // so a solver that divides by it has to refuse first.
  vm::MapDefinition coincident = d;  // two reference points on one pixel and one position
  coincident.calibration.pixelX[1] = x[0];
  coincident.calibration.pixelY[1] = y[0];
  coincident.calibration.longitude[1] = coincident.calibration.longitude[0];
  coincident.calibration.latitude[1] = coincident.calibration.latitude[0];
  Write("map_definition_fuzz", "coincident.map", Definition(coincident));

  vm::MapDefinition wild = d;  // the limits of every field
  // A difference such as 60 - INT32_MIN does not fit in 32 bits, so pixel arithmetic on this
  // record overflows unless it is done in a wider type.
  wild.calibration.pixelX[0] = INT32_MIN;
  wild.calibration.pixelY[0] = INT32_MAX;
  wild.calibration.longitude[1] = INF;
  wild.calibration.latitude[2] = NaN;
  wild.bitmapWidth = INT32_MIN;
  wild.bitmapHeight = -1;
  Write("map_definition_fuzz", "limits.map", Definition(wild));

  vm::MapDefinition nameless = d;  // names no picture
  // Clearing the first unit is enough to make the path empty; the rest of the old name stays in
  // the record behind the terminator.
  nameless.bitmapPath[0] = 0;
  Write("map_definition_fuzz", "no-picture.map", Definition(nameless));

  // The calibration's twelve four-byte values take bytes 0 to 47, the map path starts at 48 and
  // the picture path at 248. With no zero in either, a search for a terminator that ignores the
  // field's length runs from the first into the second.
  Bytes full = Definition(d);  // both paths fill their fields, by hand
  for (size_t i = 0; i < vm::PATH_UNITS; ++i) {
    vm::PutLeU16(&full[48 + 2 * i], u'M');
    vm::PutLeU16(&full[248 + 2 * i], u'B');
  }
  Write("map_definition_fuzz", "full-paths.map", full);
}

void Catalogues() {
  auto entry = [](const std::u16string& path) {
    vm::MapEntry e;
    vm::WideCopy(e.path, vm::MAP_ENTRY_UNITS, path);
    return e;
  };
  std::vector<vm::MapEntry> three = {entry(u"\\Maps\\Prague.map"), entry(u"\\Brno.map"),
                                     entry(u"\\Maps\\Forty-nine characters, the longest.map")};
  Write("map_catalogue_fuzz", "three.dat", Records(three, vm::MAP_ENTRY_SIZE, vm::EncodeMapEntry));
  // The empty second entry only reserves its place; the loop below fills its whole field.
  std::vector<vm::MapEntry> edge = {entry(u"\\fuzz-new.map"), entry(u"")};
  Bytes bytes = Records(edge, vm::MAP_ENTRY_SIZE, vm::EncodeMapEntry);
  for (size_t i = 0; i < vm::MAP_ENTRY_UNITS; ++i)  // an entry without a terminator, by hand
    vm::PutLeU16(&bytes[vm::MAP_ENTRY_SIZE + 2 * i], u'M');
  bytes.insert(bytes.end(), {'\\', 0, 'x', 0});  // a part entry
  Write("map_catalogue_fuzz", "edges.dat", bytes);
}

void Settings() {
  auto gps = [](vm::GpsSettings s) {
    Bytes bytes(vm::GPS_SETTINGS_SIZE);
    vm::EncodeGpsSettings(s, bytes.data());
    return bytes;
  };
  Write("gps_settings_fuzz", "nmea.set", gps({1, 1, 2, 1}));
  Write("gps_settings_fuzz", "beyond.set", gps({8, 3, -1, 2}));
  // Ten bytes hold two whole four-byte fields and half of a third. The GPS settings target expects
  // 10 / 4 * 4 = 8 bytes to be taken and the other fields to keep their values in memory.
  Bytes cut = gps({7, 2, 7, 0});
  cut.resize(10);
  Write("gps_settings_fuzz", "short.set", cut);

  auto user = [](int32_t voice, int32_t best, int32_t unit, int32_t every, int32_t speed) {
    Bytes bytes(vm::USER_SETTINGS_SIZE);
    vm::EncodeUserSettings(vm::UserSettings(voice, best, unit, every, speed), bytes.data());
    return bytes;
  };
  Write("user_settings_fuzz", "defaults.set", user(0, 0, 0, 0, 0));
  Write("user_settings_fuzz", "last-entries.set", user(7, 1, 2, 4, 2));
  // The first four values are one past those of the last-entries seed, and the fifth lies below
  // zero.
  Write("user_settings_fuzz", "beyond.set", user(8, 2, 3, 5, -1));
}

void ComPorts() {
  Write("com_ports_fuzz", "simulator.txt", std::string("/dev/pts/3\n"));
  Write("com_ports_fuzz", "eight.txt",
        std::string("  /dev/ttyUSB3 \r\n\n\t/dev/pts/7\t\n   \n/dev/ttyS9\n/dev/rfcomm0\r\n"
                    "\n/dev/ttyAMA0\n/dev/ttyS4 trailing words\n/dev/ninth-line-unused"));
}

void Waves() {
  // 16-bit stereo at 22050 Hz with an INFO list before the data and an odd-length chunk.
  Bytes w;
  auto tag = [&](const char* t) { w.insert(w.end(), t, t + 4); };
  // The buffer grows first and the address is taken afterwards, since resize may move the bytes.
  auto u32 = [&](uint32_t v) { w.resize(w.size() + 4); vm::PutLeU32(&w[w.size() - 4], v); };
  auto u16 = [&](uint16_t v) { w.resize(w.size() + 2); vm::PutLeU16(&w[w.size() - 2], v); };
  tag("RIFF");
  // A placeholder: the length is known only once the data is in, and is filled in below.
  u32(0);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(2);
  u32(22050);
  u32(22050 * 4);
  u16(4);
  u16(16);
  tag("LIST");
  // 13 is "INFO", "INAM", a four-byte length and one character: 4 + 4 + 4 + 1. The pad byte is not
  // counted, so a reader must step over 14 bytes to land on the data chunk.
  u32(13);
  tag("INFO");
  tag("INAM");
  u32(1);
  w.push_back('x');
  w.push_back(0);  // the pad byte of the odd chunk
  tag("data");
  u32(64);
  for (int i = 0; i < 64; ++i) w.push_back(static_cast<uint8_t>(i * 9));
  // The RIFF length leaves out its own tag and length field: 130 bytes in all, so 122 is stored.
  vm::PutLeU32(&w[4], static_cast<uint32_t>(w.size() - 8));
  Write("wave_fuzz", "stereo16-info.wav", w);

  // 8-bit mono whose data chunk says more than the file holds, and a RIFF length too large.
  Bytes cut(w.begin(), w.begin() + 12);
  // Adding 16 or more to this length wraps a 32-bit sum, so an end computed that way would fall
  // near the start of the file.
  vm::PutLeU32(&cut[4], 0xFFFFFFF0u);
  // The data length 0, 1, 0, 0 is 256 in little-endian order, while 40 samples follow. The rate
  // 0x1F40 is 8000.
  const uint8_t format[] = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0,
                            0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 1, 0, 0};
  cut.insert(cut.end(), format, format + sizeof format);
  for (int i = 0; i < 40; ++i) cut.push_back(static_cast<uint8_t>(128 + i));
  Write("wave_fuzz", "mono8-cut.wav", cut);

  // The shortest of the voice's own words, as the program plays it.
  const vm::WordSound* shortest = nullptr;
  // The pointer stays null when there are no words, hence the check before the write. On equal
  // sizes the first word is kept.
  for (const vm::WordSound& word : vm::WordSounds())
    if (!shortest || word.size < shortest->size) shortest = &word;
  if (shortest)
    Write("wave_fuzz", std::string("word-") + shortest->name + ".wav",
          Bytes(shortest->bytes, shortest->bytes + shortest->size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
    return 1;
  }
  root = argv[1];
  Tracks();
  Ways();
  Waypoints();
  MapDefinitions();
  Catalogues();
  Settings();
  ComPorts();
  Waves();
  return 0;
}
