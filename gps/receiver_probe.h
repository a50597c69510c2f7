// Finding a receiver by itself: which port it is on, which protocol it speaks, at which
// speed, and which position sentence it sends.
//
// Every line of "ComPorts.txt" (COM1: to COM8:, defaults included) is tried in order, then
// the serial devices present that no COM name points to (/dev/ttyUSB*, /dev/ttyACM*,
// /dev/ttyS*). A serial device is tried at each receiver speed, 9600 bit/s first (with a
// Garmin product request, since a Garmin link always runs at 9600), then 4800, 19200, 38400,
// 57600 and 115200. At each speed it listens for at most PROBE_LISTEN_MS and stops early:
//   - NMEA 0183: sentences whose "*hh" checksum is right (a sentence without one proves
//     nothing, since line noise at the wrong speed may look like text); it listens on until
//     a sentence kind comes a second time, so that a whole second's sentences are known;
//   - Garmin: a packet with a right checksum in answer to the product request;
//   - garbage: bytes that are plainly not NMEA text (a receiver at another speed), or
//     ever more text that never checks out;
//   - a device that stays silent at 9600 bit/s, and does not answer the Garmin request, is
//     taken to be silent at every speed: a receiver sending at another speed would still
//     give bytes (garbled ones), so its other speeds are not tried.
// A network line (tcp://, gpsd://) is connected to once and listened to without speeds.
//
// The listening (ReceiverListener) is a byte-driven class with no I/O in it; FindReceiver does
// the opening and reading, on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gps/garmin_link.h"
#include "platform/ui.h"

namespace vm {

// How long one speed of one device is listened to at most: a receiver sends at least once
// a second, so two seconds hold one whole second's sentences wherever the listening starts.
inline constexpr int PROBE_LISTEN_MS = 2000;

// The speeds tried, as indexes of BAUD_RATES (gps_settings.h), in the order they are tried.
inline constexpr int32_t PROBE_SPEED_ORDER[] = {3, 2, 4, 5, 6, 7};
inline constexpr int32_t PROBE_GARMIN_SPEED = 3;  // 9600 bit/s

// The serial devices looked for beside the COM names.
inline const std::vector<std::string>& SerialDevicePatterns() {
  static const std::vector<std::string> patterns = {"/dev/ttyUSB*", "/dev/ttyACM*",
                                                    "/dev/ttyS*"};
  return patterns;
}

// True when `sentence` (from its '$' up to, not including, the line end) ends in '*' and two
// hexadecimal digits (either case) that equal the exclusive or of every byte between the '$'
// and the '*'. False for a sentence without a checksum.
bool NmeaChecksumRight(std::string_view sentence);

// What the bytes of one device at one speed have shown so far.
enum class HeardVerdict {
  Undecided,  // nothing conclusive yet
  Nmea,       // at least one NMEA sentence with a right checksum
  Garmin,     // a Garmin packet with a right checksum (only when a request was sent)
  Garbage,    // bytes that are no NMEA text, or text that never checks out
};

// Listens to the bytes one device sends at one speed, fed in pieces as they come.
class ReceiverListener {
 public:
  // Bytes are taken as garbage once at least GARBAGE_MIN_BYTES came without a right sentence
  // and one in GARBAGE_SHARE of them lies outside printable ASCII, CR and LF (a text receiver
  // heard at its own speed sends none), or once TEXT_WITHOUT_SENTENCE_BYTES came without one
  // (six sentences' worth of text: no receiver's text is that long without a line end).
  static constexpr size_t GARBAGE_MIN_BYTES = 32;
  static constexpr size_t GARBAGE_SHARE = 4;
  static constexpr size_t TEXT_WITHOUT_SENTENCE_BYTES = 512;
  // A line longer than this (NMEA allows 82 characters) is not a sentence.
  static constexpr size_t MAX_SENTENCE_BYTES = 100;

  // `garminAsked`: a Garmin product request was sent, so a Garmin packet is an answer.
  explicit ReceiverListener(bool garminAsked) : garminAsked_(garminAsked) {}

  void Take(const uint8_t* bytes, size_t count);

  HeardVerdict Verdict() const;
  // NMEA: true once some sentence kind came a second time, so a whole second of the
  // receiver's sentences has been heard.
  bool HeardAWholeCycle() const { return cycleHeard_; }
  // The sentence setting that suits what was heard: SENTENCE_RMC when an RMC came (from any
  // talker), else SENTENCE_GGA for a GGA, else SENTENCE_GLL for a GLL; -1 for none of them.
  int32_t Sentence() const;
  size_t BytesHeard() const { return total_; }
  int RightSentences() const { return rightSentences_; }

 private:
  void EndLine();

  const bool garminAsked_;
  GarminDeframer garmin_;
  bool garminHeard_ = false;
  std::string line_;       // the sentence under way, from its '$'
  bool inLine_ = false;
  size_t total_ = 0;
  size_t outsideText_ = 0;  // bytes outside printable ASCII, CR and LF
  int rightSentences_ = 0;
  bool rmc_ = false, gga_ = false, gll_ = false;
  std::vector<std::string> kinds_;  // talker and kind of each right sentence kind, once
  bool cycleHeard_ = false;
};

// One place a receiver may be.
struct ProbeTarget {
  std::string line;   // a device path or a network address, as ComPorts.txt gives it
  int comIndex = -1;  // 0 to 7 for COM1: to COM8:, -1 for a device no COM name points to
  bool operator==(const ProbeTarget&) const = default;
};

// The lines of COM1: to COM8: in order, then the devices that match `devicePatterns` (glob
// patterns) and are not named already, in name order. Lines named twice are tried once, under
// their first COM name.
std::vector<ProbeTarget> ProbeTargets(const std::vector<std::string>& devicePatterns);

// What FindReceiver found.
struct ProbeResult {
  bool found = false;
  ProbeTarget target;
  int32_t protocol = -1;  // PROTOCOL_GARMIN or PROTOCOL_NMEA (a ReceiverProtocol)
  int32_t baudRate = -1;  // the GpsSettings index; -1 for a network line
  int32_t sentence = -1;  // NMEA: the GpsSettings sentence that suits it; -1 for none
};

// "COM2: /dev/ttyACM0": the port's name and its line; what the port box lists.
std::u16string ProbeTargetLabel(const ProbeTarget& target);

// Tries the targets in order and returns the first receiver found. Before each attempt it
// shows "Trying <line> (COMn:) at <speed> bit/s..." and the share of attempts done on
// `report`, and it gives up (nothing found) soon after report.Cancelled() turns true.
ProbeResult FindReceiver(const std::vector<ProbeTarget>& targets, ProgressReport& report);

// The message that tells what was found: "Found NMEA 0183 at 9600 bit/s on /dev/ttyACM0
// (COM2:)", or that nothing was.
std::u16string ProbeResultMessage(const ProbeResult& result);

}  // namespace vm
