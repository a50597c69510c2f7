/*
 * Encodes and checks the 12-byte options record and keeps the last one read in memory under a
 * lock. CurrentBestMapOptions compares the file's path and stamp with the remembered ones and
 * reads again only when they differ or the stamp is fresh. SaveBestMapOptions writes first and
 * then marks the copy as unread, so the next query goes to the file.
 */
#include "settings/best_map_options.h"

#include <mutex>
#include <string>

#include "core/bytes.h"
#include "platform/files.h"
#include "platform/path_stamp.h"

namespace vm {
namespace {

constexpr const char16_t* OPTIONS_FILE = u"\\BestMap.set";

struct Held {
  std::mutex lock;
  std::string host;  // the file the options were read from
  FileStamp stamp;
  bool read = false;
  BestMapOptions options;
};

Held& HeldOptions() {
  static Held held;
  return held;
}

BestMapOptions ReadOptions(FileStamp& stamp) {
  BestMapOptions options;
  File file;
  if (!file.Open(OPTIONS_FILE, OpenMode::ReadExisting)) {
    stamp = FileStamp{};
    return options;
  }
  // Taken before the read, so a write that lands later leaves an older stamp held and the next
  // query reads again.
  stamp = file.Stamp();
  // One byte of room beyond the record: a file of 13 bytes or more can then give a count of 13,
  // which DecodeBestMapOptions refuses; with room for 12 it would pass as whole.
  uint8_t bytes[BEST_MAP_OPTIONS_SIZE + 1];
  const size_t got = file.Read(bytes, sizeof bytes);
  DecodeBestMapOptions(bytes, got, options);
  return options;
}

}  // namespace

void EncodeBestMapOptions(const BestMapOptions& options, uint8_t* out) {
  PutLeS32(out, options.lookAheadSeconds);
  PutLeS32(out + 4, options.marginPixels);
  PutLeS32(out + 8, options.showReason);
}

bool DecodeBestMapOptions(const uint8_t* in, size_t count, BestMapOptions& options) {
  options = BestMapOptions{};
  if (count != BEST_MAP_OPTIONS_SIZE) return false;
  // Checked in a separate copy, so a refusal leaves the caller's options all off.
  BestMapOptions read;
  read.lookAheadSeconds = GetLeS32(in);
  read.marginPixels = GetLeS32(in + 4);
  read.showReason = GetLeS32(in + 8);
  if (read.lookAheadSeconds < 0 || read.lookAheadSeconds > MOST_LOOK_AHEAD_SECONDS) return false;
  if (read.marginPixels < 0 || read.marginPixels > MOST_MARGIN_PIXELS) return false;
  if (read.showReason != 0 && read.showReason != 1) return false;
  options = read;
  return true;
}

BestMapOptions CurrentBestMapOptions() {
  Held& held = HeldOptions();
  const std::lock_guard<std::mutex> hold(held.lock);
  const std::string host = HostPath(OPTIONS_FILE);
  const FileStamp stamp = HostPathStamp(host);
  // A stamp as recent as the clock's tick may hide a second write: read again until older.
  const bool recent = stamp.size >= 0 && stamp.modifiedNs > WallClockNs() - 2'000'000'000;
  if (!held.read || host != held.host || !(stamp == held.stamp) || recent) {
    held.options = ReadOptions(held.stamp);
    held.host = host;
    held.read = true;
  }
  return held.options;
}

bool SaveBestMapOptions(const BestMapOptions& options) {
  uint8_t bytes[BEST_MAP_OPTIONS_SIZE];
  EncodeBestMapOptions(options, bytes);
  if (!ReplaceStoreFile(OPTIONS_FILE, bytes, sizeof bytes)) return false;
  Held& held = HeldOptions();
  const std::lock_guard<std::mutex> hold(held.lock);
  // Forces a read even if the new file's stamp equals the held one.
  held.read = false;
  return true;
}

}  // namespace vm
