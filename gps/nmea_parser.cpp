#include "gps/nmea_parser.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "core/records.h"
#include "core/state.h"
#include "core/text_helpers.h"
#include "platform/wakeable.h"

namespace vm {

namespace {

constexpr uint16_t DOLLAR = '$';
constexpr uint16_t COMMA = ',';
constexpr uint16_t STAR = '*';

// The most bytes taken from the queue at once.
constexpr size_t TAKE_BYTES = 1024;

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

// Whether the text is a decimal number that ParseDecimalText reads exactly in 32 bits: an
// optional '-', digits with at most one '.' among them (at least one digit), at most
// MAX_INTEGER_DIGITS before the point and MAX_FRACTION_DIGITS after it. Anything else ("1e30",
// "NaN", a blank) would be read digit by digit as nonsense.
bool NumberFits(const FieldText& text) {
  const int n = TextLength(text.data());
  int k = text[0] == u'-' ? 1 : 0;
  int integerUnits = 0;
  int fractionUnits = 0;
  bool point = false;
  for (; k < n; ++k) {
    if (text[k] == u'.' && !point) {
      point = true;
    } else if (text[k] >= u'0' && text[k] <= u'9') {
      ++(point ? fractionUnits : integerUnits);
    } else {
      return false;
    }
  }
  return integerUnits + fractionUnits > 0 && integerUnits <= MAX_INTEGER_DIGITS &&
         fractionUnits <= MAX_FRACTION_DIGITS;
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
  if (!CopyField(body, 7, speed)) return std::nullopt;
  // An empty speed field is a speed of 0.
  if (TextLength(speed.data()) > 0 && !NumberFits(speed)) return std::nullopt;
  fix.speed = ParseDecimalText(speed.data());
  return fix;
}

// $GPGGA,020939.000,4404.1351,N,12118.8557,W,1,10,0.7,1123.8,M,-19.6,M,,0000*55
//        time       lat       N/S lon      E/W quality satellites hdop altitude ...
// Rejected when the latitude is empty (no fix yet) or the quality is 0: that is the
// receiver's own "no fix", and a position it still carries is an old one, not where the
// receiver is. An empty quality is read as before. Satellites and altitude are not read. No
// speed: 0.0.
std::optional<NmeaFix> DecodeGga(SentenceUnits body) {
  FieldText quality;
  if (CopyField(body, 6, quality) && TextLength(quality.data()) == 1 && quality[0] == u'0')
    return std::nullopt;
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

// ---- the receive queue ----

bool StopRequested() { return g.parserStop.load() != 0; }

// Sleeps until the reader has put bytes into the queue or the stop flag is set.
void WaitForBytes() {
  const auto ready = [] { return StopRequested() || g.receiveQueue.Size() > 0; };
  while (!WaitForChange({&g.receiveQueue.Written(), &g.parserStop},
                        WaitClock::now() + std::chrono::hours(1), ready)) {
  }
}

void PublishFix(const NmeaFix& fix) {
  g.gpsFix.latitude.store(fix.latitude);
  g.gpsFix.longitude.store(fix.longitude);
  g.gpsFix.speed.store(fix.speed);
  g.gpsFix.published.fetch_add(1);
}

int HexDigit(uint16_t unit) {
  if (unit >= '0' && unit <= '9') return unit - '0';
  if (unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
  if (unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
  return -1;
}

// Written by the parser thread as it starts and ends, read by tests.
std::atomic<int> parserThreadId{0};
std::atomic<PublishedFixHook> publishedFixHook{nullptr};

// A fix decoded by the thread: published, then shown to the tests' hook.
void PublishDecodedFix(const NmeaFix& fix) {
  PublishFix(fix);
  if (PublishedFixHook hook = publishedFixHook.load()) hook(fix);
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

namespace {

std::optional<NmeaFix> DecodeSentenceFields(SentenceUnits units, int32_t sentence) {
  if (!SentenceHeaderMatches(units, sentence)) return std::nullopt;
  for (size_t k = 1; k < units.size(); ++k) {
    if (units[k] == DOLLAR || units[k] < 32 || units[k] > 126) return std::nullopt;
  }
  if (!NmeaChecksumOk(units)) return std::nullopt;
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

// Whether a decoded fix is one a receiver on Earth can report: a latitude within 90 degrees,
// a longitude within 180, a speed from 0 to MAX_FIX_SPEED_KNOTS (false for any NaN).
bool FixInRange(const NmeaFix& fix) {
  return std::fabs(fix.latitude) <= 90.0f && std::fabs(fix.longitude) <= 180.0f &&
         fix.speed >= 0.0f && fix.speed <= MAX_FIX_SPEED_KNOTS;
}

}  // namespace

std::optional<NmeaFix> DecodeSentence(SentenceUnits units, int32_t sentence) {
  std::optional<NmeaFix> fix = DecodeSentenceFields(units, sentence);
  if (fix && !FixInRange(*fix)) return std::nullopt;
  return fix;
}

float NmeaCoordinateDegrees(const WChar* text) {
  const float v = ParseDecimalText(text) * 0.01f;          // degrees + minutes / 100
  const float d = static_cast<float>(TruncateToInt32(v));  // whole degrees
  return static_cast<float>(static_cast<double>(v - d) * 1.6666666666666667) + d;
}

bool NmeaChecksumOk(SentenceUnits units) {
  const auto star = std::find(units.begin(), units.end(), STAR);
  if (star == units.end()) return true;  // none carried
  const size_t at = static_cast<size_t>(star - units.begin());
  if (units.size() != at + 3) return false;
  const int high = HexDigit(units[at + 1]);
  const int low = HexDigit(units[at + 2]);
  if (high < 0 || low < 0) return false;
  uint16_t sum = 0;
  for (size_t k = 1; k < at; ++k) sum ^= units[k];
  return sum == (high << 4 | low);
}

void DecodeReceivedBytes(NmeaScanner& scanner, std::span<const uint8_t> bytes, int32_t sentence,
                         const std::function<void(const NmeaFix&)>& take) {
  for (uint8_t byte : bytes) {
    if (!scanner.Push(byte)) continue;
    if (auto fix = DecodeSentence(scanner.Sentence(), sentence)) take(*fix);
  }
}

uint32_t NmeaParserThread(void* /*parameter*/) {
  parserThreadId.store(static_cast<int>(::syscall(SYS_gettid)));
  PublishFix(NmeaFix{NO_FIX, NO_FIX, NO_FIX});
  // What the queue holds came on this connection (the connect emptied it before the reader
  // started): a receiver's first sentences may come before this thread runs.
  NmeaScanner scanner;
  std::array<uint8_t, TAKE_BYTES> bytes;
  while (!StopRequested()) {
    WaitForBytes();
    // Everything there is: the newest fix of it is in g.gpsFix when the queue is empty again.
    for (size_t n; !StopRequested() && (n = g.receiveQueue.Pop(bytes.data(), bytes.size())) > 0;)
      DecodeReceivedBytes(scanner, std::span<const uint8_t>(bytes.data(), n),
                          g.gpsSettings.sentence, PublishDecodedFix);
  }
  parserThreadId.store(0);
  return 1;
}

int NmeaParserThreadId() { return parserThreadId.load(); }

void SetPublishedFixHook(PublishedFixHook hook) { publishedFixHook.store(hook); }

}  // namespace vm
