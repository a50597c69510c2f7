// The NMEA 0183 parser. While an NMEA receiver is connected, NmeaParserThread looks into the
// receive buffer about fifty times a second, takes the first sentence that starts there and,
// when it is the kind chosen in g.gpsSettings.sentence, publishes its position in g.gpsFix.
// Then it empties the buffer.
//
// The decoding of one sentence is a pure function of its units (DecodeSentence); the thread
// only finds the sentence, waits for the rest of it, and stores the result.
//
// Shared state: g.receiveBuffer and g.receiveCount are written by the serial reader and read
// here; the parser sets g.receiveCount back to 0 after every pass. g.gpsFix is written only
// here (latitude, then longitude, then speed) and read by the position worker, the
// calibration tap and the status line. g.parserStop is set by the disconnect.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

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
// 'V'; a sentence whose latitude or longitude field is empty; a sentence that ends before a
// field that its kind reads; a field, integer part or fraction too long for the buffers and
// the 32-bit arithmetic; a sentence holding a second '$' or any unit outside printable ASCII
// (a sentence cut short by the next one, or line noise). The fields end at the commas; the
// last one ends at the checksum's '*' or at the end. The checksum itself is not checked.
std::optional<NmeaFix> DecodeSentence(SentenceUnits units, int32_t sentence);

// Degrees and minutes run together ("4807.038": 48 degrees 7.038 minutes) as decimal degrees,
// always positive; the hemisphere is applied by the caller. The steps are float and double as
// the receivers' fixes have always been converted here: v = text * 0.01f, d = whole degrees
// of v, result = float(double(v - d) * 1.6666666666666667) + d.
float NmeaCoordinateDegrees(const WChar* text);

// One pass over the receive buffer, without the pause before it: finds the first '$' below
// g.receiveCount, waits (5 ms polls) for its header and, when the header names the chosen
// sentence, waits (10 ms polls) for its carriage return, decodes it and publishes the fix.
// A poll looks again only once the count has changed: the reader's stores wake it.
// Ends the wait at once when g.parserStop is set or when the reader starts the buffer again
// (the count going down: the sentence's units are being overwritten). Always ends by setting
// g.receiveCount to 0, discarding whatever else the buffer holds.
void NmeaParserPass();

// Thread entry (the parameter is ignored): sets g.gpsFix to NO_FIX and g.receiveCount to 0,
// then runs a pass every 20 ms until g.parserStop is set; returns the exit code 1. While the
// buffer stays empty it sleeps until the reader adds to it or the stop flag is set.
uint32_t NmeaParserThread(void* parameter);

}  // namespace vm
