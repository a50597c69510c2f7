/*
 * Packs a Session into a fixed 232-byte image and unpacks it again, with the store read and write
 * around the two. WriteSession encodes and hands over the image; ReadSession collects the file's
 * bytes and leaves the judgement of them to DecodeSession. Encoding does not check values: a scale
 * outside SCALES is written as it is, but refused when read back. Both directions share the
 * offsets below.
 */
#include "core/session_file.h"

#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/records.h"
#include "platform/files.h"

namespace vm {

namespace {

constexpr uint8_t MARK[4] = {'V', 'M', 'S', '1'};
constexpr size_t PATH_AT = 4;
constexpr size_t SCALE_AT = PATH_AT + PATH_UNITS * 2;  // 204
constexpr size_t SCROLL_X_AT = SCALE_AT + 4;
constexpr size_t SCROLL_Y_AT = SCROLL_X_AT + 4;
constexpr size_t CENTRE_AT = SCROLL_Y_AT + 4;  // 216
constexpr size_t TARGET_SET_AT = CENTRE_AT + 1;
constexpr size_t TARGET_LATITUDE_AT = 220;
constexpr size_t TARGET_LONGITUDE_AT = 224;
constexpr size_t CRC_AT = 228;
static_assert(CRC_AT + 4 == SESSION_FILE_SIZE);

// The five zoom steps, picture pixels per window pixel.
constexpr float SCALES[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};

// CRC-32 with the reflected polynomial 0xEDB88320, as zlib and PNG compute it.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // XORed in only for a 1 bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::vector<uint8_t> EncodeSession(const Session& session) {
  // The zero fill also supplies the path's terminator, the two bytes after the target flag and the
  // coordinates of an unset target, all of which DecodeSession insists on.
  std::vector<uint8_t> bytes(SESSION_FILE_SIZE, 0);
  std::memcpy(bytes.data(), MARK, sizeof MARK);
  // A path of 100 units or more is cut to 99, so that the last unit stays 0.
  const size_t units =
      session.mapPath.size() < PATH_UNITS ? session.mapPath.size() : PATH_UNITS - 1;
  for (size_t i = 0; i < units; ++i) PutLeU16(&bytes[PATH_AT + 2 * i], session.mapPath[i]);
  PutLeF32(&bytes[SCALE_AT], session.scale);
  PutLeS32(&bytes[SCROLL_X_AT], session.scrollX);
  PutLeS32(&bytes[SCROLL_Y_AT], session.scrollY);
  bytes[CENTRE_AT] = session.centreOnPosition ? 1 : 0;
  if (session.targetSet) {
    bytes[TARGET_SET_AT] = 1;
    PutLeF32(&bytes[TARGET_LATITUDE_AT], session.targetLatitude);
    PutLeF32(&bytes[TARGET_LONGITUDE_AT], session.targetLongitude);
  }
  PutLeU32(&bytes[CRC_AT], Crc32(bytes.data(), CRC_AT));
  return bytes;
}

std::optional<Session> DecodeSession(const std::vector<uint8_t>& bytes) {
  // This check comes first because the fixed offsets below are in range only at this exact size.
  if (bytes.size() != SESSION_FILE_SIZE) return std::nullopt;
  if (std::memcmp(bytes.data(), MARK, sizeof MARK) != 0) return std::nullopt;
  if (GetLeU32(&bytes[CRC_AT]) != Crc32(bytes.data(), CRC_AT)) return std::nullopt;
  Session session;
  size_t units = 0;
  while (units < PATH_UNITS && GetLeU16(&bytes[PATH_AT + 2 * units]) != 0) ++units;
  if (units == PATH_UNITS) return std::nullopt;  // no terminator
  for (size_t i = 0; i < units; ++i)
    session.mapPath.push_back(static_cast<char16_t>(GetLeU16(&bytes[PATH_AT + 2 * i])));
  session.scale = GetLeF32(&bytes[SCALE_AT]);
  bool knownScale = false;
  // Exact comparison works because the five steps are powers of two, which a float holds exactly;
  // a NaN equals none of them and is refused.
  for (float s : SCALES) knownScale = knownScale || session.scale == s;
  if (!knownScale) return std::nullopt;
  session.scrollX = GetLeS32(&bytes[SCROLL_X_AT]);
  session.scrollY = GetLeS32(&bytes[SCROLL_Y_AT]);
  if (session.scrollX < 0 || session.scrollY < 0) return std::nullopt;
  if (bytes[CENTRE_AT] > 1 || bytes[TARGET_SET_AT] > 1 || bytes[TARGET_SET_AT + 1] != 0 ||
      bytes[TARGET_SET_AT + 2] != 0)
    return std::nullopt;
  session.centreOnPosition = bytes[CENTRE_AT] == 1;
  session.targetSet = bytes[TARGET_SET_AT] == 1;
  session.targetLatitude = GetLeF32(&bytes[TARGET_LATITUDE_AT]);
  session.targetLongitude = GetLeF32(&bytes[TARGET_LONGITUDE_AT]);
  if (session.targetSet) {
    // NaN fails every comparison, so the range tests alone would let it through.
    if (!std::isfinite(session.targetLatitude) || !std::isfinite(session.targetLongitude) ||
        std::fabs(session.targetLatitude) > 90.0f || std::fabs(session.targetLongitude) > 180.0f)
      return std::nullopt;
  } else if (session.targetLatitude != 0.0f || session.targetLongitude != 0.0f) {
    return std::nullopt;
  }
  return session;
}

std::optional<Session> ReadSession() {
  File file;
  if (!file.Open(SESSION_FILE, OpenMode::ReadExisting)) return std::nullopt;
  // One byte more than a session: a longer file is no session either.
  std::vector<uint8_t> bytes(SESSION_FILE_SIZE + 1);
  size_t got = 0;
  // A read may bring less than asked, so reading goes on until 0 or a full buffer; 233 bytes then
  // fail the size check.
  while (got < bytes.size()) {
    const size_t n = file.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return DecodeSession(bytes);
}

bool WriteSession(const Session& session, const char16_t* path) {
  const std::vector<uint8_t> bytes = EncodeSession(session);
  return ReplaceStoreFile(path, bytes.data(), bytes.size());
}

}  // namespace vm
