/*
 * Converts the records to and from fixed byte layouts, one field at a time at explicit offsets, so
 * the files depend on neither struct padding nor the processor's byte order. Each encoder has a
 * decoder that reads the same offsets, and the two must change together or existing files are
 * misread. Buffers must hold the full record, as only the prefix decoder of the map definition
 * takes a length. Decoded texts are ended inside their fields, while numbers are passed on as
 * stored.
 */
#include "core/records.h"

#include <cstring>

#include "core/bytes.h"

namespace vm {

void EncodeTrackPoint(const TrackPoint& p, uint8_t* out) {
  PutLeF32(out + 0, p.latitude);
  PutLeF32(out + 4, p.longitude);
  out[8] = p.day;
  out[9] = p.month;
  PutLeU16(out + 10, p.year);
  out[12] = p.hour;
  out[13] = p.minute;
  out[14] = p.second;
  // Written as 0 so that the output has no undefined byte; the decoder skips it.
  out[15] = 0;  // reserved
  PutLeF32(out + 16, p.speed);
}

TrackPoint DecodeTrackPoint(const uint8_t* in) {
  TrackPoint p;
  p.latitude = GetLeF32(in + 0);
  p.longitude = GetLeF32(in + 4);
  p.day = in[8];
  p.month = in[9];
  p.year = GetLeU16(in + 10);
  p.hour = in[12];
  p.minute = in[13];
  p.second = in[14];
  p.speed = GetLeF32(in + 16);
  return p;
}

void EncodeWaypoint(const Waypoint& w, uint8_t* out) {
  PutLeS32(out + 0, w.x);
  PutLeS32(out + 4, w.y);
  PutLeF32(out + 8, w.latitude);
  PutLeF32(out + 12, w.longitude);
  // The last unit, 39, lands at 16 + 78 = 94 and so fills the record to its 96 bytes.
  for (size_t i = 0; i < WAYPOINT_NAME_UNITS; ++i) PutLeU16(out + 16 + 2 * i, w.name[i]);
}

Waypoint DecodeWaypoint(const uint8_t* in) {
  Waypoint w;
  w.x = GetLeS32(in + 0);
  w.y = GetLeS32(in + 4);
  w.latitude = GetLeF32(in + 8);
  w.longitude = GetLeF32(in + 12);
  for (size_t i = 0; i < WAYPOINT_NAME_UNITS; ++i) w.name[i] = GetLeU16(in + 16 + 2 * i);
  EndInside(w.name, WAYPOINT_NAME_UNITS);  // a stored name always ends inside its field
  return w;
}

void EncodeGpsSettings(const GpsSettings& s, uint8_t* out) {
  PutLeS32(out + 0, s.port);
  PutLeS32(out + 4, s.protocol);
  PutLeS32(out + 8, s.baudRate);
  PutLeS32(out + 12, s.sentence);
}

GpsSettings DecodeGpsSettings(const uint8_t* in) {
  GpsSettings s;
  s.port = GetLeS32(in + 0);
  s.protocol = GetLeS32(in + 4);
  s.baudRate = GetLeS32(in + 8);
  s.sentence = GetLeS32(in + 12);
  return s;
}

void EncodeUserSettings(const UserSettings& s, uint8_t* out) {
  PutLeS32(out + 0, s.voiceInterval);
  PutLeS32(out + 4, s.checkBestMap);
  PutLeS32(out + 8, s.unit);
  PutLeS32(out + 12, s.writeEvery);
  PutLeS32(out + 16, s.playSpeed);
}

UserSettings DecodeUserSettings(const uint8_t* in) {
  UserSettings s;
  s.voiceInterval = GetLeS32(in + 0);
  s.checkBestMap = GetLeS32(in + 4);
  s.unit = GetLeS32(in + 8);
  s.writeEvery = GetLeS32(in + 12);
  s.playSpeed = GetLeS32(in + 16);
  return s;
}

void EncodeMapCalibration(const MapCalibration& c, uint8_t* out) {
  // The layout is four arrays of three, not three points: for k = 2 the offsets are 8, 20, 32 and
  // 44, ending at 48 bytes. Longitude comes before latitude, the reverse of the track point and
  // waypoint records.
  for (int k = 0; k < 3; ++k) {
    PutLeS32(out + 0 + 4 * k, c.pixelX[k]);
    PutLeS32(out + 12 + 4 * k, c.pixelY[k]);
    PutLeF32(out + 24 + 4 * k, c.longitude[k]);
    PutLeF32(out + 36 + 4 * k, c.latitude[k]);
  }
}

MapCalibration DecodeMapCalibration(const uint8_t* in) {
  MapCalibration c;
  for (int k = 0; k < 3; ++k) {
    c.pixelX[k] = GetLeS32(in + 0 + 4 * k);
    c.pixelY[k] = GetLeS32(in + 12 + 4 * k);
    c.longitude[k] = GetLeF32(in + 24 + 4 * k);
    c.latitude[k] = GetLeF32(in + 36 + 4 * k);
  }
  return c;
}

void EncodeMapDefinition(const MapDefinition& d, uint8_t* out) {
  EncodeMapCalibration(d.calibration, out);
  for (size_t i = 0; i < PATH_UNITS; ++i) {
    // Each path takes 200 bytes: the first fills 48 to 247, the second 248 to 447.
    PutLeU16(out + 48 + 2 * i, d.mapFilePath[i]);
    PutLeU16(out + 248 + 2 * i, d.bitmapPath[i]);
  }
  PutLeS32(out + 448, d.bitmapWidth);
  PutLeS32(out + 452, d.bitmapHeight);
}

MapDefinition DecodeMapDefinition(const uint8_t* in) {
  MapDefinition d;
  DecodeMapDefinitionPrefix(in, MAP_DEFINITION_SIZE, d);
  return d;
}

void DecodeMapDefinitionPrefix(const uint8_t* in, size_t count, MapDefinition& d) {
  // Without this limit a larger count would overrun the local buffer in the copy below.
  if (count > MAP_DEFINITION_SIZE) count = MAP_DEFINITION_SIZE;
  // Overlay the bytes read on the record's current bytes, then decode the whole.
  uint8_t bytes[MAP_DEFINITION_SIZE];
  // Encoding the current record first gives a partly read field a defined value: with a count of
  // 450, the width takes its two low bytes from the input and its two high bytes from the old
  // value.
  EncodeMapDefinition(d, bytes);
  std::memcpy(bytes, in, count);
  d.calibration = DecodeMapCalibration(bytes);
  for (size_t i = 0; i < PATH_UNITS; ++i) {
    d.mapFilePath[i] = GetLeU16(bytes + 48 + 2 * i);
    d.bitmapPath[i] = GetLeU16(bytes + 248 + 2 * i);
  }
  // A path that fills its field without a terminator is cut at the last unit, so that every
  // reader of the record stops inside its buffer.
  EndInside(d.mapFilePath, PATH_UNITS);
  EndInside(d.bitmapPath, PATH_UNITS);
  d.bitmapWidth = GetLeS32(bytes + 448);
  d.bitmapHeight = GetLeS32(bytes + 452);
}

void EncodeMapEntry(const MapEntry& e, uint8_t* out) {
  for (size_t i = 0; i < MAP_ENTRY_UNITS; ++i) PutLeU16(out + 2 * i, e.path[i]);
}

MapEntry DecodeMapEntry(const uint8_t* in) {
  MapEntry e;
  for (size_t i = 0; i < MAP_ENTRY_UNITS; ++i) e.path[i] = GetLeU16(in + 2 * i);
  // An entry without a terminator is cut at its last unit, so readers stop inside it.
  EndInside(e.path, MAP_ENTRY_UNITS);
  return e;
}

}  // namespace vm
