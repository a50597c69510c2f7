#include "navdata/unsaved_data.h"

#include <atomic>
#include <cstring>

#include "core/nav_locks.h"
#include "core/records.h"
#include "core/state.h"
#include "core/track_lock.h"
#include "navdata/track_store.h"
#include "navdata/way_store.h"
#include "platform/ui.h"

namespace vm {

namespace {

// FNV-1a, 64 bits: a fingerprint, not a protection; two contents that differ collide with a
// chance of about 2^-64.
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

void Mix(uint64_t& hash, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= FNV_PRIME;
  }
}

void MixU32(uint64_t& hash, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Mix(hash, bytes, sizeof bytes);
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The entries of a store of `count` entries that its array really holds.
size_t Held(int32_t count, size_t arraySize) {
  const size_t held = count > 0 ? static_cast<size_t>(count) : 0;
  return held < arraySize ? held : arraySize;
}

// The fingerprint of an empty track or way: nothing to lose.
const uint64_t EMPTY = FNV_OFFSET;

// What the last save or load left in the files. Written and read on the user-interface
// thread (the commands), read by tests.
std::atomic<uint64_t> keptTrack{EMPTY};
std::atomic<uint64_t> keptWay{EMPTY};

// The three-button question; true to go on.
bool Confirm(const WChar* question, const WChar* caption, bool (*unsaved)(), void (*save)(),
             const std::atomic<uint64_t>& kept) {
  if (!unsaved() || !HasUi()) return true;
  const int answer = ui().AskChoice(question, caption, {u"Save", u"Discard"});
  if (answer == IDNO) return true;
  if (answer != IDYES) return false;
  const uint64_t before = kept.load();
  save();
  // Saved only when the write went through (a save that succeeds marks what it wrote, which
  // differs from what was kept before): a cancelled chooser or a full disk keeps it all. A
  // point the receiver adds after the write does not undo the save.
  return kept.load() != before;
}

}  // namespace

uint64_t TrackFingerprint() {
  auto lock = LockTrackArrays();
  const size_t held = Held(g.trackCount.load(), g.trackPoints.size());
  if (held == 0) return EMPTY;
  uint64_t hash = FNV_OFFSET;
  uint8_t record[TRACK_POINT_SIZE];
  for (size_t i = 0; i < held; ++i) {
    EncodeTrackPoint(g.trackPoints[i], record);
    Mix(hash, record, sizeof record);
  }
  MixU32(hash, static_cast<uint32_t>(held));
  return hash;
}

uint64_t WayFingerprint() {
  auto lock = LockWayArray();
  const size_t held = Held(g.wayCount.load(), g.wayVertices.size());
  if (held == 0) return EMPTY;
  uint64_t hash = FNV_OFFSET;
  for (size_t i = 0; i < held; ++i) {
    MixU32(hash, FloatBits(g.wayVertices[i].latitude));
    MixU32(hash, FloatBits(g.wayVertices[i].longitude));
  }
  MixU32(hash, static_cast<uint32_t>(held));
  return hash;
}

// The fingerprint of a file of `records` records of `recordSize` bytes each, whose bytes are
// those the fingerprint of the store mixes in.
uint64_t FileFingerprint(const uint8_t* bytes, size_t size, size_t recordSize) {
  const size_t records = size / recordSize;
  if (records == 0) return EMPTY;
  uint64_t hash = FNV_OFFSET;
  Mix(hash, bytes, records * recordSize);
  MixU32(hash, static_cast<uint32_t>(records));
  return hash;
}

void MarkTrackSaved(const uint8_t* fileBytes, size_t size) {
  keptTrack.store(FileFingerprint(fileBytes, size, TRACK_POINT_SIZE));
}

void MarkWaySaved(const uint8_t* fileBytes, size_t size) {
  keptWay.store(FileFingerprint(fileBytes, size, 8));  // latitude and longitude, float32 each
}

void MarkTrackKept() { keptTrack.store(TrackFingerprint()); }
void MarkWayKept() { keptWay.store(WayFingerprint()); }

bool TrackUnsaved() {
  const uint64_t now = TrackFingerprint();
  return now != EMPTY && now != keptTrack.load();
}

bool WayUnsaved() {
  const uint64_t now = WayFingerprint();
  return now != EMPTY && now != keptWay.load();
}

bool ConfirmTrackLoss() {
  return Confirm(u"Save the track?", u"Track", &TrackUnsaved, &SaveTrack, keptTrack);
}

bool ConfirmWayLoss() { return Confirm(u"Save the way?", u"Way", &WayUnsaved, &SaveWay, keptWay); }

void ResetKeptData() {
  keptTrack.store(EMPTY);
  keptWay.store(EMPTY);
}

}  // namespace vm
