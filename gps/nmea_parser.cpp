#include "gps/nmea_parser.h"

#include <algorithm>
#include <chrono>

#include "core/text_helpers.h"
#include "platform/threads.h"
#include "platform/wakeable.h"
#include "core/records.h"
#include "core/state.h"

namespace vm {

namespace {

constexpr uint16_t DOLLAR = '$';
constexpr uint16_t COMMA = ',';
constexpr uint16_t STAR = '*';
constexpr uint16_t CARRIAGE_RETURN = 13;

// Pauses of the parser thread, in milliseconds.
constexpr uint32_t PASS_PAUSE_MS = 20;  // between passes
constexpr uint32_t HEADER_POLL_MS = 5;  // while the six header units arrive
constexpr uint32_t END_POLL_MS = 10;    // while waiting for the carriage return

// ---- fields ----

// The part of a sentence that holds its fields: everything before the checksum's '*'.
SentenceUnits SentenceBody(SentenceUnits units) {
  auto star = std::find(units.begin(), units.end(), STAR);
  return units.first(static_cast<size_t>(star - units.begin()));
}

// Copies field n of a sentence body into `text`, terminated by 0. Field 0 is the address
// ("$GPRMC"); field n starts after the n-th comma and runs to the next comma or to the end of
// the body. False when the body has fewer than n commas or the field does not fit.
bool CopyField(SentenceUnits body, int n, FieldText& text) {
  size_t k = 0;
  for (int commas = 0; commas < n; ++commas) {
    while (k < body.size() && body[k] != COMMA) ++k;
    if (k == body.size()) return false;  // the sentence ends before field n
    ++k;
  }
  size_t length = 0;
  while (k + length < body.size() && body[k + length] != COMMA) {
    if (length + 1 == text.size()) return false;  // no room for the terminating 0
    text[length] = static_cast<WChar>(body[k + length]);
    ++length;
  }
  text[length] = 0;
  return true;
}

// Whether ParseDecimalText reads the text exactly in 32 bits: at most MAX_INTEGER_DIGITS
// units before the point (after an optional '-') and at most MAX_FRACTION_DIGITS after it.
bool NumberFits(const FieldText& text) {
  const int n = TextLength(text.data());
  int k = text[0] == u'-' ? 1 : 0;
  int integerUnits = 0;
  while (k < n && text[k] != u'.') {
    ++k;
    ++integerUnits;
  }
  const int fractionUnits = k < n ? n - k - 1 : 0;
  return integerUnits <= MAX_INTEGER_DIGITS && fractionUnits <= MAX_FRACTION_DIGITS;
}

// A coordinate from its field and the first letter of its hemisphere field: negative for
// `negativeHemisphere` ('S' or 'W'), positive for any other letter or an empty field. False
// for an empty or over-long coordinate.
bool CoordinateFromFields(const FieldText& value, const FieldText& hemisphere,
                          WChar negativeHemisphere, float& degrees) {
  if (TextLength(value.data()) == 0 || !NumberFits(value)) return false;
  degrees = NmeaCoordinateDegrees(value.data());
  if (hemisphere[0] == negativeHemisphere) degrees = -degrees;
  return true;
}

// Latitude, its hemisphere, longitude and its hemisphere: four fields from `first` on.
bool DecodePosition(SentenceUnits body, int first, NmeaFix& fix) {
  FieldText latitude, north, longitude, east;
  if (!CopyField(body, first, latitude) || !CopyField(body, first + 1, north) ||
      !CopyField(body, first + 2, longitude) || !CopyField(body, first + 3, east)) {
    return false;
  }
  return CoordinateFromFields(latitude, north, u'S', fix.latitude) &&
         CoordinateFromFields(longitude, east, u'W', fix.longitude);
}

// ---- one decoder per sentence kind ----

// $GPRMC,030723.000,A,3747.0878,S,17518.8935,E,0.66,181.39,311214,,,A*7D
//        time       status lat  N/S lon      E/W speed course date ...
// Rejected when the status holds a 'V' (the receiver's warning: no valid fix). Speed over
// ground is kept in knots. Time, course, date and the rest are not read.
std::optional<NmeaFix> DecodeRmc(SentenceUnits body) {
  FieldText status, speed;
  if (!CopyField(body, 2, status)) return std::nullopt;
  const int n = TextLength(status.data());
  if (std::find(status.begin(), status.begin() + n, u'V') != status.begin() + n) {
    return std::nullopt;
  }
  NmeaFix fix{};
  if (!DecodePosition(body, 3, fix)) return std::nullopt;
  if (!CopyField(body, 7, speed) || !NumberFits(speed)) return std::nullopt;
  fix.speed = ParseDecimalText(speed.data());
  return fix;
}

// $GPGGA,020939.000,4404.1351,N,12118.8557,W,1,10,0.7,1123.8,M,-19.6,M,,0000*55
//        time       lat       N/S lon      E/W quality satellites hdop altitude ...
// Rejected when the latitude is empty (no fix yet). Quality, satellites and altitude are not
// read: a position is taken whatever the quality says. No speed: 0.0.
std::optional<NmeaFix> DecodeGga(SentenceUnits body) {
  NmeaFix fix{};
  if (!DecodePosition(body, 2, fix)) return std::nullopt;
  fix.speed = 0.0f;
  return fix;
}

// $GNGLL,4404.13387,N,12118.85628,W,000941.00,A,A*69
//        lat        N/S lon       E/W time     status mode
// Older receivers end after the hemisphere ("$GPGLL,4916.45,N,12311.12,W*31"). Time and
// status are not read. No speed: 0.0.
std::optional<NmeaFix> DecodeGll(SentenceUnits body) {
  NmeaFix fix{};
  if (!DecodePosition(body, 1, fix)) return std::nullopt;
  fix.speed = 0.0f;
  return fix;
}

// ---- the receive buffer ----

bool StopRequested() { return g.parserStop.load() != 0; }

int32_t ReadCount() { return std::clamp(g.receiveCount.load(), 0, RECEIVE_BUFFER_UNITS); }

// Reads the count again into `count`. False when it went down: the reader has started the
// buffer again (or another consumer emptied it), so the units of the sentence under
// examination are being overwritten by others.
bool ReadCountAgain(int32_t& count) {
  const int32_t now = ReadCount();
  if (now < count) return false;
  count = now;
  return true;
}

// Waits until the count differs from `count` (the reader added bytes, or the buffer was
// started again) or the stop flag is set. When the reader's chunk is wholly in by then (it
// counts each), the look is made at once; otherwise it waits until the end of the poll of
// `pollMs` in which the change came, the polls counted from the call, so that bytes still
// being appended are not cut off by a look that empties the buffer. A poll in which nothing
// arrived ends in no look at all. The reader's chunks, the buffer's restarts and the
// disconnect wake the wait; there is no time-out, as there is none for a sentence that never
// ends.
void WaitForNewBytes(int32_t count, uint32_t pollMs) {
  const auto start = WaitClock::now();
  const int32_t chunks = g.receivedChunks.load();
  const auto changed = [count] { return StopRequested() || g.receiveCount.load() != count; };
  while (!WaitForChange({&g.receiveCount, &g.receivedChunks, &g.parserStop},
                        WaitClock::now() + std::chrono::hours(1), changed)) {
  }
  if (StopRequested() || g.receivedChunks.load() != chunks) return;
  const auto poll = std::chrono::milliseconds(pollMs);
  const auto look = start + poll * ((WaitClock::now() - start) / poll + 1);
  WaitForChange({&g.parserStop}, look, StopRequested);
}

// A plain pause of `ms`, ended early by the stop flag.
void Pause(uint32_t ms) { WaitForChangeMs({&g.parserStop}, ms, StopRequested); }

void PublishFix(const NmeaFix& fix) {
  g.gpsFix.latitude.store(fix.latitude);
  g.gpsFix.longitude.store(fix.longitude);
  g.gpsFix.speed.store(fix.speed);
}

// Steps of one pass up to the decoding; returns early whenever the sentence is not to be
// decoded. The caller empties the buffer afterwards.
void ExamineFirstSentence() {
  int32_t count = ReadCount();
  int32_t start = 0;
  while (start < count && g.receiveBuffer[start].load() != DOLLAR) ++start;
  if (start == count) return;  // no sentence begins in the buffer

  while (count < start + SENTENCE_HEADER_UNITS && !StopRequested()) {
    WaitForNewBytes(count, HEADER_POLL_MS);
    if (!ReadCountAgain(count)) return;
  }
  if (StopRequested()) return;

  const int32_t sentence = g.gpsSettings.sentence;
  uint16_t units[RECEIVE_BUFFER_UNITS];
  for (int k = 0; k < SENTENCE_HEADER_UNITS; ++k) units[k] = g.receiveBuffer[start + k].load();
  if (!SentenceHeaderMatches(SentenceUnits(units, SENTENCE_HEADER_UNITS), sentence)) return;

  int32_t end = -1;
  int32_t searched = start;
  // The first look comes one poll later whatever has arrived; each further one only once
  // more units have come.
  bool first = true;
  do {
    if (first)
      Pause(END_POLL_MS);
    else
      WaitForNewBytes(count, END_POLL_MS);
    first = false;
    if (!ReadCountAgain(count)) return;
    for (; searched < count && end < 0; ++searched) {
      if (g.receiveBuffer[searched].load() == CARRIAGE_RETURN) end = searched;
    }
  } while (end < 0 && !StopRequested());
  if (StopRequested()) return;

  const int32_t length = end - start;
  for (int32_t k = 0; k < length; ++k) units[k] = g.receiveBuffer[start + k].load();
  int32_t after = count;
  if (!ReadCountAgain(after)) return;  // overwritten while being copied

  if (auto fix = DecodeSentence(SentenceUnits(units, static_cast<size_t>(length)), sentence)) {
    PublishFix(*fix);
  }
}

}  // namespace

bool SentenceHeaderMatches(SentenceUnits units, int32_t sentence) {
  static constexpr char LETTERS[3][4] = {"RMC", "GGA", "GLL"};
  if (sentence < SENTENCE_RMC || sentence > SENTENCE_GLL) return false;
  if (units.size() < static_cast<size_t>(SENTENCE_HEADER_UNITS) || units[0] != DOLLAR) {
    return false;
  }
  // units[1] and units[2] are the talker ("GP", "GN", "GL", ...): any is accepted.
  const char* letters = LETTERS[sentence];
  return units[3] == letters[0] && units[4] == letters[1] && units[5] == letters[2];
}

std::optional<NmeaFix> DecodeSentence(SentenceUnits units, int32_t sentence) {
  if (!SentenceHeaderMatches(units, sentence)) return std::nullopt;
  for (size_t k = 1; k < units.size(); ++k) {
    if (units[k] == DOLLAR || units[k] < 32 || units[k] > 126) return std::nullopt;
  }
  const SentenceUnits body = SentenceBody(units);
  switch (sentence) {
    case SENTENCE_RMC:
      return DecodeRmc(body);
    case SENTENCE_GGA:
      return DecodeGga(body);
    default:
      return DecodeGll(body);
  }
}

float NmeaCoordinateDegrees(const WChar* text) {
  const float v = ParseDecimalText(text) * 0.01f;          // degrees + minutes / 100
  const float d = static_cast<float>(TruncateToInt32(v));  // whole degrees
  return static_cast<float>(static_cast<double>(v - d) * 1.6666666666666667) + d;
}

void NmeaParserPass() {
  ExamineFirstSentence();
  g.receiveCount.store(0);
}

uint32_t NmeaParserThread(void* /*parameter*/) {
  PublishFix(NmeaFix{NO_FIX, NO_FIX, NO_FIX});
  g.receiveCount.store(0);
  // A pass every PASS_PAUSE_MS while bytes come; an empty buffer is not looked at until the
  // reader has added to it.
  while (!StopRequested()) {
    WaitForNewBytes(0, PASS_PAUSE_MS);
    NmeaParserPass();
  }
  return 1;
}

}  // namespace vm
