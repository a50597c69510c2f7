// What was open last time: the map definition shown, its zoom and scroll, and "Center my
// position", kept in "\Session.set" when the program ends and brought back at the next start.
//
// "\Session.set" (224 bytes, little-endian, written whole through the atomic replace):
//   0   4 bytes  "VMS1"
//   4   200      the map definition's path, 100 UTF-16 units, 0-terminated, 0-filled
//   204 4        float32 scale, picture pixels per window pixel: 4, 2, 1, 0.5 or 0.25
//   208 4        int32 scroll x, picture pixel at the window's left edge
//   212 4        int32 scroll y, picture pixel at the window's top edge
//   216 1        "Center my position": 0 or 1
//   217 3        0
//   220 4        CRC-32 (the zlib one) of bytes 0 to 219
// A missing file, or one of another size, a wrong mark, checksum or value, is ignored: the
// program starts as it always has. No other file of the store is read or changed for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm {

inline constexpr const char16_t* SESSION_FILE = u"\\Session.set";
inline constexpr size_t SESSION_FILE_SIZE = 224;

struct Session {
  std::u16string mapPath;  // empty: no map was shown
  float scale = 1.0f;
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  bool centreOnPosition = true;
  bool operator==(const Session&) const = default;
};

std::vector<uint8_t> EncodeSession(const Session& session);
// nullopt for bytes that are not a whole, undamaged session.
std::optional<Session> DecodeSession(const std::vector<uint8_t>& bytes);

// The session of "\Session.set"; nullopt when it is missing or damaged.
std::optional<Session> ReadSession();

// What is shown now, as a session (the caller owns the view or no other thread changes it).
Session CurrentSession();

// A new main window: the next SaveSessionAtExit writes again.
void BeginSessionRun();

// Writes the current session, once a window: the first call after BeginSessionRun writes it
// (the window is about to go), later ones do nothing. User-interface thread, before the waits for
// the view are stopped.
void SaveSessionAtExit();

// At start, with the window created. "Center my position" comes back; the map, its zoom and
// scroll only when `mapNamed` is false (a map named on the command line wins). A map that no
// longer opens is left out silently. User-interface thread.
void RestoreSession(bool mapNamed);

}  // namespace vm
