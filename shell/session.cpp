#include "shell/session.h"

#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/cooperation.h"
#include "core/menus.h"
#include "core/records.h"
#include "core/state.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/files.h"

namespace vm {

namespace {

constexpr uint8_t MARK[4] = {'V', 'M', 'S', '1'};
constexpr size_t PATH_AT = 4;
constexpr size_t SCALE_AT = PATH_AT + PATH_UNITS * 2;  // 204
constexpr size_t SCROLL_X_AT = SCALE_AT + 4;
constexpr size_t SCROLL_Y_AT = SCROLL_X_AT + 4;
constexpr size_t CENTRE_AT = SCROLL_Y_AT + 4;  // 216
constexpr size_t CRC_AT = 220;
static_assert(CRC_AT + 4 == SESSION_FILE_SIZE);

// The five zoom steps, picture pixels per window pixel.
constexpr float SCALES[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};

// CRC-32 with the reflected polynomial 0xEDB88320, as zlib and PNG compute it.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Set by the first SaveSessionAtExit of a window (user-interface thread only).
bool savedThisRun = false;

}  // namespace

std::vector<uint8_t> EncodeSession(const Session& session) {
  std::vector<uint8_t> bytes(SESSION_FILE_SIZE, 0);
  std::memcpy(bytes.data(), MARK, sizeof MARK);
  const size_t units = session.mapPath.size() < PATH_UNITS ? session.mapPath.size() : PATH_UNITS - 1;
  for (size_t i = 0; i < units; ++i) PutLeU16(&bytes[PATH_AT + 2 * i], session.mapPath[i]);
  PutLeF32(&bytes[SCALE_AT], session.scale);
  PutLeS32(&bytes[SCROLL_X_AT], session.scrollX);
  PutLeS32(&bytes[SCROLL_Y_AT], session.scrollY);
  bytes[CENTRE_AT] = session.centreOnPosition ? 1 : 0;
  PutLeU32(&bytes[CRC_AT], Crc32(bytes.data(), CRC_AT));
  return bytes;
}

std::optional<Session> DecodeSession(const std::vector<uint8_t>& bytes) {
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
  for (float s : SCALES) knownScale = knownScale || session.scale == s;
  if (!knownScale) return std::nullopt;
  session.scrollX = GetLeS32(&bytes[SCROLL_X_AT]);
  session.scrollY = GetLeS32(&bytes[SCROLL_Y_AT]);
  if (session.scrollX < 0 || session.scrollY < 0) return std::nullopt;
  if (bytes[CENTRE_AT] > 1 || bytes[CENTRE_AT + 1] != 0 || bytes[CENTRE_AT + 2] != 0 ||
      bytes[CENTRE_AT + 3] != 0)
    return std::nullopt;
  session.centreOnPosition = bytes[CENTRE_AT] == 1;
  return session;
}

std::optional<Session> ReadSession() {
  File file;
  if (!file.Open(SESSION_FILE, OpenMode::ReadExisting)) return std::nullopt;
  // One byte more than a session: a longer file is no session either.
  std::vector<uint8_t> bytes(SESSION_FILE_SIZE + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    const size_t n = file.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return DecodeSession(bytes);
}

Session CurrentSession() {
  Session session;
  // Only a map with a definition comes back: a bare picture has no calibration to keep.
  if (g.mapLoaded.load() == 1 && g.mapDefinition.mapFilePath[0] != 0)
    session.mapPath = g.currentMapFilePath;
  if (!session.mapPath.empty()) {
    session.scale = g.mapView.scale.load();
    session.scrollX = g.mapView.scrollX.load();
    session.scrollY = g.mapView.scrollY.load();
  }
  session.centreOnPosition = g.centreOnPosition.load() != 0;
  return session;
}

void BeginSessionRun() { savedThisRun = false; }

void SaveSessionAtExit() {
  if (savedThisRun) return;
  savedThisRun = true;
  Session session;
  {
    // The paths belong to the map's owner: a best-map switch may be under way.
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    if (!view) return;
    session = CurrentSession();
  }
  const std::vector<uint8_t> bytes = EncodeSession(session);
  // A session that cannot be written costs only the next start's convenience: no box.
  ReplaceStoreFile(SESSION_FILE, bytes.data(), bytes.size());
}

void RestoreSession(bool mapNamed) {
  const std::optional<Session> session = ReadSession();
  if (!session) return;
  g.centreOnPosition.store(session->centreOnPosition ? 1 : 0);
  UpdateMapMenus();
  if (mapNamed || session->mapPath.empty()) return;
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    if (!view) return;
    WideCopy(g.currentBitmapPath, PATH_UNITS, session->mapPath.c_str());
    // Silent: a map moved or deleted since is simply not shown.
    OpenMapDefinition(view, MapRequest::Automatic);
    if (g.mapLoaded.load() != 1) return;
    if (session->scale != g.mapView.scale.load()) ChangeScale(view, session->scale);
    if (g.mapLoaded.load() != 1) return;
    g.mapView.scrollX.store(session->scrollX);
    g.mapView.scrollY.store(session->scrollY);
    ClampScroll();
    ReadVisibleRows();
    RenderMapView();
  }
  UpdateMapMenus();
}

}  // namespace vm
