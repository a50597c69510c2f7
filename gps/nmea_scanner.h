// Finds NMEA 0183 sentences in the bytes a receiver sends, one byte at a time, with a state
// that spans reads: a read may end anywhere (inside a sentence, inside its checksum, between
// its carriage return and line feed), and every complete sentence comes out in order, none
// dropped because another came before it in the same read.
//
// A sentence starts at '$' and ends at its carriage return or line feed. Bytes outside a
// sentence are skipped. A '$' inside a sentence starts a new one: the sentence before it was
// cut short. A line longer than NMEA_MAX_SENTENCE_UNITS is dropped up to its next '$' or
// line end. No I/O here; the decoding of what comes out is DecodeSentence's (nmea_parser.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vm {

// NMEA 0183 allows 82 characters with the line end; receivers' own proprietary lines run
// longer (94 in the logs of tests/data). Twice the standard's length holds all of them and
// every sentence whose fields fit the decoder's 99-unit field buffer beside short others; a
// line past it is no sentence of ours but a run of noise, and is not held.
inline constexpr size_t NMEA_MAX_SENTENCE_UNITS = 164;

class NmeaScanner {
 public:
  // Takes the next byte; true when it ended a sentence, which Sentence() then holds until the
  // next call.
  bool Push(uint8_t byte);

  // The units of the sentence just ended, one byte each: from its '$' up to, not including,
  // its carriage return or line feed.
  std::span<const uint16_t> Sentence() const { return {units_.data(), length_}; }

 private:
  enum class State {
    Between,   // outside a sentence: waiting for '$'
    Inside,    // units_ holds the sentence so far
    Overlong,  // a line too long to be a sentence: skipped up to '$' or its end
  };
  State state_ = State::Between;
  std::array<uint16_t, NMEA_MAX_SENTENCE_UNITS> units_{};
  size_t length_ = 0;
};

}  // namespace vm
