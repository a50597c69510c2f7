// Helpers of the NMEA tests: sentences as units, a stand-in for the serial reader that puts
// bytes into the receive queue the way SerialReaderThread does, and every fix the parser
// publishes.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gps/nmea_parser.h"
#include "platform/threads.h"
#include "core/state.h"

namespace vm::test {

// The bytes of a text, one per unit, in an allocation of exactly their size: AddressSanitizer
// reports any read past the sentence's own units.
class SentenceBytes {
 public:
  explicit SentenceBytes(std::string_view text)
      : size_(text.size()), units_(new uint16_t[text.size() == 0 ? 1 : text.size()]) {
    for (size_t k = 0; k < size_; ++k) units_[k] = static_cast<uint8_t>(text[k]);
  }
  SentenceUnits units() const { return SentenceUnits(units_.get(), size_); }

 private:
  size_t size_;
  std::unique_ptr<uint16_t[]> units_;
};

// What the serial reader does with one chunk read from the port: all of it into the receive
// queue, in one piece (the test's chunks are far smaller than the queue).
inline void AppendChunkLikeReader(std::string_view chunk) {
  g.receiveQueue.Push(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
}

// Appends bytes in chunks of `chunk` bytes, pausing 1 ms after every `chunksPerMs` chunks,
// like a receiver on a fast serial line.
inline void FeedLikeReceiver(std::string_view bytes, size_t chunk = 1, int chunksPerMs = 8) {
  int inThisMs = 0;
  for (size_t k = 0; k < bytes.size(); k += chunk) {
    AppendChunkLikeReader(bytes.substr(k, chunk));
    if (++inThisMs == chunksPerMs) {
      inThisMs = 0;
      Sleep(1);
    }
  }
}

// The sentence with the two hexadecimal digits after its '*' made right: the exclusive or of
// what lies between its '$' and the '*', in capitals. Text without a '$' at its start or a
// '*' two units before its end is returned as it is.
inline std::string WithRightChecksum(std::string sentence) {
  const size_t star = sentence.size() >= 3 ? sentence.size() - 3 : std::string::npos;
  if (sentence.empty() || sentence[0] != '$' || star == std::string::npos || sentence[star] != '*')
    return sentence;
  uint8_t sum = 0;
  for (size_t k = 1; k < star; ++k) sum ^= static_cast<uint8_t>(sentence[k]);
  static constexpr char HEX[] = "0123456789ABCDEF";
  sentence[star + 1] = HEX[sum >> 4];
  sentence[star + 2] = HEX[sum & 15];
  return sentence;
}

// Every fix the NMEA parser publishes while this lives, in order, seen through its hook (one
// at a time: the hook is the parser's only one).
class PublishedFixes {
 public:
  PublishedFixes() {
    Clear();
    SetPublishedFixHook(Keep);
  }
  ~PublishedFixes() { SetPublishedFixHook(nullptr); }
  PublishedFixes(const PublishedFixes&) = delete;
  PublishedFixes& operator=(const PublishedFixes&) = delete;

  std::vector<NmeaFix> Fixes() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Kept();
  }
  // Waits (1 ms polls) until at least `count` have come or `ms` milliseconds have passed.
  bool WaitForCount(size_t count, int ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Fixes().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Sleep(1);
    }
    return true;
  }
  static void Clear() {
    std::lock_guard<std::mutex> lock(Mutex());
    Kept().clear();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<NmeaFix>& Kept() {
    static std::vector<NmeaFix> kept;
    return kept;
  }
  static void Keep(const NmeaFix& fix) {
    std::lock_guard<std::mutex> lock(Mutex());
    Kept().push_back(fix);
  }
};

inline void SetFix(float latitude, float longitude, float speed) {
  g.gpsFix.latitude.store(latitude);
  g.gpsFix.longitude.store(longitude);
  g.gpsFix.speed.store(speed);
}

// The recorded receiver logs (each NAME.log with gpsd's decoding beside it in NAME.log.chk).
inline std::string NmeaLogPath(const std::string& file) {
  return std::string(VELLOMAP_TEST_DATA_DIR) + "/nmea/" + file;
}

// A whole file as bytes; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the receiver sent: the log without its comment lines (those starting with '#'), every
// line ended by carriage return and line feed as NMEA lines are (most logs were stored with
// the carriage returns taken out).
inline std::string ReceiverBytes(const std::string& log) {
  std::string bytes;
  size_t k = 0;
  while (k < log.size()) {
    size_t end = log.find('\n', k);
    if (end == std::string::npos) end = log.size();
    size_t length = end - k;
    if (length > 0 && log[k + length - 1] == '\r') --length;
    if (log[k] != '#') bytes.append(log, k, length).append("\r\n");
    k = end + 1;
  }
  return bytes;
}

}  // namespace vm::test
