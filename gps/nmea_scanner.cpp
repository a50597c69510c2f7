/*
 * Cuts a stream of bytes into '$' sentences with a three-state machine whose state lasts from one
 * call to the next.
 */
#include "gps/nmea_scanner.h"

namespace vm {

namespace {

constexpr uint8_t DOLLAR = '$';
constexpr uint8_t CARRIAGE_RETURN = 13;
constexpr uint8_t LINE_FEED = 10;

}  // namespace

bool NmeaScanner::Push(uint8_t byte) {
  if (byte == DOLLAR) {
    // A sentence starts here, whatever came before: one still open was cut short.
    units_[0] = DOLLAR;
    length_ = 1;
    state_ = State::Inside;
    return false;
  }
  const bool lineEnd = byte == CARRIAGE_RETURN || byte == LINE_FEED;
  switch (state_) {
    case State::Between:
      return false;
    case State::Overlong:
      if (lineEnd) state_ = State::Between;
      return false;
    case State::Inside:
      if (lineEnd) {
        // length_ stays as it is for Sentence(); the line feed after a carriage return then meets
        // Between and reports nothing.
        state_ = State::Between;
        return true;
      }
      // Tested before the store: 164 units still make a sentence, a 165th drops the line.
      if (length_ == units_.size()) {
        state_ = State::Overlong;
        length_ = 0;
        return false;
      }
      units_[length_++] = byte;
      return false;
  }
  return false;
}

}  // namespace vm
