// "\Session.set": what was open when the program last ended, brought back at the next start
// (shell/session.h): the map definition shown, its zoom and scroll, "Center my position" and
// the target.
//
// 232 bytes, little-endian, written whole through the atomic replace:
//   0   4 bytes  "VMS1"
//   4   200      the map definition's path, 100 UTF-16 units, 0-terminated, 0-filled
//   204 4        float32 scale, picture pixels per window pixel: 4, 2, 1, 0.5 or 0.25
//   208 4        int32 scroll x, picture pixel at the window's left edge, 0 or more
//   212 4        int32 scroll y, picture pixel at the window's top edge, 0 or more
//   216 1        "Center my position": 0 or 1
//   217 1        a target is set: 0 or 1
//   218 2        0
//   220 4        float32 the target's latitude, degrees, north positive (0 without a target)
//   224 4        float32 the target's longitude, degrees, east positive (0 without a target)
//   228 4        CRC-32 (the zlib one) of bytes 0 to 227
// A missing file, or one of another size, a wrong mark, checksum or value, is no session: the
// program starts as it always has. No other file of the store is read or changed for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm {

inline constexpr const char16_t* SESSION_FILE = u"\\Session.set";
inline constexpr size_t SESSION_FILE_SIZE = 232;

struct Session {
  std::u16string mapPath;  // empty: no map was shown
  float scale = 1.0f;
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  bool centreOnPosition = true;
  bool targetSet = false;
  float targetLatitude = 0.0f;
  float targetLongitude = 0.0f;
  bool operator==(const Session&) const = default;
};

std::vector<uint8_t> EncodeSession(const Session& session);
// nullopt for bytes that are not a whole, undamaged session.
std::optional<Session> DecodeSession(const std::vector<uint8_t>& bytes);

// The session of "\Session.set" in the store; nullopt when it is missing or damaged.
std::optional<Session> ReadSession();
// Replaces "\Session.set" (or the file at store path `path`) whole; false when that failed.
bool WriteSession(const Session& session, const char16_t* path = SESSION_FILE);

}  // namespace vm
