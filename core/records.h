// The records that travel between threads and files. Each file record is encoded and decoded
// byte by byte in its little-endian layout (sizes: TrackPoint 20, Waypoint 96, GpsSettings 16,
// UserSettings 20, MapCalibration 48, MapDefinition 456, MapEntry 100).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "geo/calibration_record.h"
#include "platform/wide.h"

namespace vm {

inline constexpr float NO_POSITION = -500.0f;  // no current or previous position
inline constexpr float NO_FIX = -400.0f;       // what a new NMEA parser writes before any fix

// Whether a fix's latitude (degrees) says there is no fix: NO_FIX, or anything whose
// hundredths, truncated, lie below -20000 (the latitude times 100, in double, at or below
// -20001).
inline bool IsNoFix(float latitude) { return static_cast<double>(latitude) * 100.0 <= -20001.0; }

// One recorded track point; also the record of a .trk file.
struct TrackPoint {
  float latitude = 0;   // degrees, north positive
  float longitude = 0;  // degrees, east positive
  uint8_t day = 0, month = 0;
  uint16_t year = 0;
  uint8_t hour = 0, minute = 0, second = 0;
  float speed = 0;  // knots
};
inline constexpr size_t TRACK_POINT_SIZE = 20;
void EncodeTrackPoint(const TrackPoint& p, uint8_t* out);
TrackPoint DecodeTrackPoint(const uint8_t* in);

// A picture pixel (column and row from the picture's top-left corner); in memory only.
struct PixelPoint {
  int32_t x = 0, y = 0;
};

// A vertex of the planned way; in memory only.
struct WayVertex {
  int32_t x = 0, y = 0;  // picture pixel
  float latitude = 0, longitude = 0;
};

// A named waypoint; also the record of "\waypoints.dat".
inline constexpr size_t WAYPOINT_NAME_UNITS = 40;
struct Waypoint {
  int32_t x = 0, y = 0;  // picture pixel on the map that was current when last computed
  float latitude = 0, longitude = 0;
  WChar name[WAYPOINT_NAME_UNITS] = {};  // at most 37 characters, 0 units after the terminator
};
inline constexpr size_t WAYPOINT_SIZE = 96;
void EncodeWaypoint(const Waypoint& w, uint8_t* out);
Waypoint DecodeWaypoint(const uint8_t* in);

// The GPS settings; also the 16 bytes of "\Gps.set".
// The fields are atomic words: connecting and the GPS Setup dialog write the shared record
// while the position worker, the NMEA parser, the status line and the stylus read it.
// Copying copies field by field.
// The receiver protocol, GpsSettings::protocol (the "GPS Setup" choice, stored as its number).
enum ReceiverProtocol : int32_t {
  PROTOCOL_GARMIN = 0,    // the Garmin binary serial protocol (GRMN), which reports no speed
  PROTOCOL_NMEA = 1,      // NMEA 0183
  PROTOCOL_TRIPMATE = 2,  // NMEA after the DeLorme Tripmate's wake-up
};

struct GpsSettings {
  std::atomic<int32_t> port{0};      // 0-7: COM1 ... COM8
  std::atomic<int32_t> protocol{0};  // a ReceiverProtocol
  std::atomic<int32_t> baudRate{0};  // 0-7 index of the speed table
  std::atomic<int32_t> sentence{0};  // 0 $GPRMC, 1 $GPGGA, 2 GLL

  GpsSettings() = default;
  GpsSettings(int32_t comPort, int32_t receiverProtocol, int32_t speed, int32_t chosenSentence)
      : port(comPort), protocol(receiverProtocol), baudRate(speed), sentence(chosenSentence) {}
  GpsSettings(const GpsSettings& other)
      : GpsSettings(other.port, other.protocol, other.baudRate, other.sentence) {}
  GpsSettings& operator=(const GpsSettings& other) {
    port.store(other.port.load());
    protocol.store(other.protocol.load());
    baudRate.store(other.baudRate.load());
    sentence.store(other.sentence.load());
    return *this;
  }
};
inline constexpr size_t GPS_SETTINGS_SIZE = 16;
void EncodeGpsSettings(const GpsSettings& s, uint8_t* out);
GpsSettings DecodeGpsSettings(const uint8_t* in);

// The user settings; also the 20 bytes of "\SetupG.set". The fields are atomic words: the
// Setup dialog writes the shared record while the position worker, the voice, the status
// line, the playback and the map check read it. Copying copies field by field.
struct UserSettings {
  std::atomic<int32_t> voiceInterval{0};  // 0-7
  std::atomic<int32_t> checkBestMap{0};   // 0 or 1
  std::atomic<int32_t> unit{0};           // 0 meters, 1 miles, 2 nautical miles
  std::atomic<int32_t> writeEvery{0};     // 0-4
  std::atomic<int32_t> playSpeed{0};      // 0-2

  UserSettings() = default;
  UserSettings(int32_t voice, int32_t bestMap, int32_t distanceUnit, int32_t every,
               int32_t speed)
      : voiceInterval(voice),
        checkBestMap(bestMap),
        unit(distanceUnit),
        writeEvery(every),
        playSpeed(speed) {}
  UserSettings(const UserSettings& other)
      : UserSettings(other.voiceInterval, other.checkBestMap, other.unit, other.writeEvery,
                     other.playSpeed) {}
  UserSettings& operator=(const UserSettings& other) {
    voiceInterval.store(other.voiceInterval.load());
    checkBestMap.store(other.checkBestMap.load());
    unit.store(other.unit.load());
    writeEvery.store(other.writeEvery.load());
    playSpeed.store(other.playSpeed.load());
    return *this;
  }
};
inline constexpr size_t USER_SETTINGS_SIZE = 20;
void EncodeUserSettings(const UserSettings& s, uint8_t* out);
UserSettings DecodeUserSettings(const uint8_t* in);

inline constexpr size_t MAP_CALIBRATION_SIZE = 48;
void EncodeMapCalibration(const MapCalibration& c, uint8_t* out);
MapCalibration DecodeMapCalibration(const uint8_t* in);

// A map definition; also the 456 bytes of a .map file.
inline constexpr size_t PATH_UNITS = 100;
struct MapDefinition {
  MapCalibration calibration;
  WChar mapFilePath[PATH_UNITS] = {};
  WChar bitmapPath[PATH_UNITS] = {};
  int32_t bitmapWidth = 0;
  int32_t bitmapHeight = 0;
};
inline constexpr size_t MAP_DEFINITION_SIZE = 456;
void EncodeMapDefinition(const MapDefinition& d, uint8_t* out);
MapDefinition DecodeMapDefinition(const uint8_t* in);
// Decodes the first `count` bytes over `d`, leaving the rest of the record as it was (a short
// file replaces only the leading part of the record).
void DecodeMapDefinitionPrefix(const uint8_t* in, size_t count, MapDefinition& d);

// One entry of the map catalogue "Maps.dat": the path of a .map file, at most 49 characters,
// 0-terminated within its 50 units.
inline constexpr size_t MAP_ENTRY_UNITS = 50;
struct MapEntry {
  WChar path[MAP_ENTRY_UNITS] = {};
};
inline constexpr size_t MAP_ENTRY_SIZE = 100;
void EncodeMapEntry(const MapEntry& e, uint8_t* out);
MapEntry DecodeMapEntry(const uint8_t* in);

}  // namespace vm
