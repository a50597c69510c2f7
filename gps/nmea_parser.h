// The NMEA 0183 parser. While an NMEA receiver is connected, NmeaParserThread takes every
// byte of the receive queue as it comes, finds the sentences in them (NmeaScanner) and
// decodes each in turn: every sentence of the kind chosen in g.gpsSettings.sentence publishes
// its position in g.gpsFix, the others are skipped, and nothing that follows a sentence is
// lost because of it.
//
// The decoding of one sentence is a pure function of its units (DecodeSentence); the thread
// only takes the bytes, hands them through the scanner and stores the results.
//
// Shared state: g.receiveQueue is filled by the serial reader and emptied here (its one
// consumer while an NMEA receiver is connected). g.gpsFix is written only here (latitude,
// then longitude, then speed, then its count of published fixes goes up) and read by the position
// worker, the calibration tap and the status line: it holds the newest fix, so fixes that come
// faster than they are used take no room. g.parserStop is set by the disconnect.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "gps/nmea_scanner.h"
#include "platform/wide.h"

namespace vm {

// The values of GpsSettings::sentence, and the letters after '$' and the talker.
inline constexpr int32_t SENTENCE_RMC = 0;  // R M C, offered as "$GPRMC"
inline constexpr int32_t SENTENCE_GGA = 1;  // G G A, offered as "$GPGGA"
inline constexpr int32_t SENTENCE_GLL = 2;  // G L L, reachable only through "\Gps.set"

// '$', two talker letters, three sentence letters.
inline constexpr int SENTENCE_HEADER_UNITS = 6;

// A field is converted in a text buffer of this many units, its terminating 0 included; a
// longer field rejects the sentence.
inline constexpr int FIELD_TEXT_UNITS = 100;
using FieldText = std::array<WChar, FIELD_TEXT_UNITS>;

// A number with more integer digits than this (after an optional '-') would not fit the
// 32-bit arithmetic of ParseDecimalText; it rejects the sentence. So does a fraction of more
// than MAX_FRACTION_DIGITS digits (text_helpers.h).
inline constexpr int MAX_INTEGER_DIGITS = 9;

// The fastest speed over ground a fix may report: well beyond any aircraft a receiver is
// carried in, far below the nonsense of line noise.
inline constexpr float MAX_FIX_SPEED_KNOTS = 2000.0f;

// What an accepted sentence gives.
struct NmeaFix {
  float latitude;   // degrees, north positive
  float longitude;  // degrees, east positive
  float speed;      // knots as the receiver gives them; 0.0 for GGA and GLL
};

// The units of one sentence as they arrived, one byte per unit: from its '$' up to, not
// including, its carriage return.
using SentenceUnits = std::span<const uint16_t>;

// Whether the first SENTENCE_HEADER_UNITS units (a '$', any two talker letters, then the
// three letters of the sentence kind) name the kind that `sentence` chooses. False for a
// setting other than SENTENCE_RMC, SENTENCE_GGA and SENTENCE_GLL, or a shorter span.
bool SentenceHeaderMatches(SentenceUnits units, int32_t sentence);

// Decodes one complete sentence for the setting `sentence`: the fix, or nothing when the
// sentence is of another kind or is rejected. Rejected are: an RMC whose status field holds a
// 'V'; a sentence whose latitude or longitude field is empty, or whose coordinate or speed
// field is not a decimal number (an optional '-', digits and at most one '.'; an empty speed
// is 0); a fix whose latitude lies beyond 90 degrees, its longitude beyond 180, or its speed
// below 0 or above MAX_FIX_SPEED_KNOTS; a sentence that ends before a
// field that its kind reads; a field, integer part or fraction too long for the buffers and
// the 32-bit arithmetic; a sentence holding a second '$' or any unit outside printable ASCII
// (a sentence cut short by the next one, or line noise); a sentence whose checksum is wrong
// (NmeaChecksumOk). The fields end at the commas; the last one ends at the checksum's '*' or
// at the end.
std::optional<NmeaFix> DecodeSentence(SentenceUnits units, int32_t sentence);

// Whether a sentence's checksum holds: a sentence with a '*' must end in it and two
// hexadecimal digits (either case) that equal the exclusive or of the units between the '$'
// and the '*'. A sentence without a '*' carries no checksum and passes, as receivers of old
// sent them. Line noise that stays printable ("4A" read as 57) fails here.
bool NmeaChecksumOk(SentenceUnits units);

// Degrees and minutes run together ("4807.038": 48 degrees 7.038 minutes) as decimal degrees,
// always positive; the hemisphere is applied by the caller. The steps are float and double as
// the receivers' fixes have always been converted here: v = text * 0.01f, d = whole degrees
// of v, result = float(double(v - d) * 1.6666666666666667) + d.
float NmeaCoordinateDegrees(const WChar* text);

// Hands bytes as they came through `scanner` and decodes every sentence that completes in
// them for the setting `sentence`; `take` gets each fix, in the order of the sentences.
void DecodeReceivedBytes(NmeaScanner& scanner, std::span<const uint8_t> bytes, int32_t sentence,
                         const std::function<void(const NmeaFix&)>& take);

// Thread entry (the parameter is ignored): sets g.gpsFix to NO_FIX, then, until
// g.parserStop is set, sleeps until the reader adds bytes, takes all of them and publishes the fix
// of every sentence of the chosen kind, read afresh from g.gpsSettings for each piece taken.
// Returns the exit code 1.
uint32_t NmeaParserThread(void* parameter);

// For tests and measurements: the running parser's kernel thread id (0 when none runs).
int NmeaParserThreadId();

// For tests: a function the parser thread calls with every fix it publishes, right after
// publishing it (none by default), so that a test sees every fix and not only the newest.
using PublishedFixHook = void (*)(const NmeaFix&);
void SetPublishedFixHook(PublishedFixHook hook);

}  // namespace vm
