/*
 * Searches a list of serial devices and network lines for a GPS receiver and names its protocol,
 * speed and position sentence. FindReceiver runs a Prober over the targets in order; each attempt
 * opens or reconfigures a port and pumps what it reads into a new ReceiverListener. The listener
 * does no I/O: it counts bytes, checks sentences and Garmin packets, and its verdict tells the
 * pump when to stop early. The Prober keeps the attempts done and their total across targets,
 * which gives the percentage shown. Cancelling is looked at between reads, speeds and targets, and
 * overrides even a receiver just found.
 */
#include "gps/receiver_probe.h"

#include <glob.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "gps/com_ports.h"
#include "gps/gps_settings.h"
#include "gps/net_port.h"
#include "gps/nmea_parser.h"
#include "gps/serial_port.h"

namespace vm {

namespace {

using Clock = std::chrono::steady_clock;

// How long one read waits before the cancel flag is looked at again.
constexpr int PROBE_READ_SLICE_MS = 50;
// How long the line settles after a change of speed before it is listened to.
constexpr int PROBE_SETTLE_MS = 20;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsText(uint8_t byte) { return (byte >= 0x20 && byte <= 0x7E) || byte == '\r' || byte == '\n'; }

// '$', two talker letters and three kind letters, each a capital or a digit, then a comma.
bool HasSentenceHeader(std::string_view sentence) {
  // The shortest header, as in "$GPRMC,", is 7 characters; the size test comes first because index
  // 6 is read next.
  if (sentence.size() < 7 || sentence[0] != '$' || sentence[6] != ',') return false;
  for (size_t i = 1; i < 6; ++i) {
    char c = sentence[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

bool NmeaChecksumRight(std::string_view sentence) {
  // Fewer than 4 characters cannot hold '$' and "*hh", and the subtraction below would wrap for
  // fewer than 3. Example: "$A*41" has its star at 5 - 3 = 2, the sum is 0x41 = 65, and the digits
  // give 4 * 16 + 1 = 65.
  if (sentence.size() < 4 || sentence[0] != '$') return false;
  const size_t star = sentence.size() - 3;
  if (sentence[star] != '*') return false;
  int high = HexDigit(sentence[star + 1]), low = HexDigit(sentence[star + 2]);
  if (high < 0 || low < 0) return false;
  uint8_t sum = 0;
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<uint8_t>(sentence[i]);
  return sum == high * 16 + low;
}

// ---- listening ----

void ReceiverListener::Take(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = bytes[i];
    ++total_;
    if (!IsText(byte)) ++outsideText_;
    // The deframer sees bytes only after a request was sent. The same byte still goes through the
    // sentence code below, so both protocols are listened for at once.
    if (garminAsked_ && garmin_.Push(byte)) {
      const GarminPacket& p = garmin_.Last();
      bool answer = p.id == GARMIN_ACK || p.id == GARMIN_NAK || p.id == GARMIN_PRODUCT_DATA;
      if (answer && p.ChecksumOk()) garminHeard_ = true;
    }
    if (byte == '$') {
      line_.assign(1, '$');
      inLine_ = true;
    } else if (byte == '\r' || byte == '\n') {
      if (inLine_) EndLine();
    } else if (inLine_) {
      line_.push_back(static_cast<char>(byte));
      // Past 100 bytes, '$' included, the line is given up and its rest skipped until the next
      // '$'.
      if (line_.size() > MAX_SENTENCE_BYTES) inLine_ = false;
    }
  }
}

// Judges the finished line. inLine_ is cleared first, so the line feed after a carriage return
// does not bring the same sentence here again; counted twice, it would pass for a repeated kind
// and set cycleHeard_ too early.
void ReceiverListener::EndLine() {
  inLine_ = false;
  if (!HasSentenceHeader(line_) || !NmeaChecksumRight(line_)) return;
  // An exclusive or can come out right by chance over noise, so the bytes between '$' and '*' must
  // be text as well.
  for (size_t i = 1; i < line_.size() - 3; ++i)
    if (!IsText(static_cast<uint8_t>(line_[i]))) return;
  ++rightSentences_;
  std::string kind = line_.substr(1, 5);
  // "$GPRMC,..." gives the kind "GPRMC" and the letters "RMC", so the talker does not matter for
  // the flags. The view points into `kind`, which is moved from below: use it before that.
  std::string_view letters = std::string_view(kind).substr(2);
  rmc_ = rmc_ || letters == "RMC";
  gga_ = gga_ || letters == "GGA";
  gll_ = gll_ || letters == "GLL";
  if (std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end())
    cycleHeard_ = true;
  else
    kinds_.push_back(std::move(kind));
}

// The order decides: a Garmin answer outranks everything, and one right sentence rules out garbage
// for good, however much noise comes with it.
HeardVerdict ReceiverListener::Verdict() const {
  if (garminHeard_) return HeardVerdict::Garmin;
  if (rightSentences_ > 0) return HeardVerdict::Nmea;
  // With 32 bytes heard, 8 outside text are enough (8 * 4 = 32) and 7 are not (28). Multiplying
  // avoids the rounding of a division.
  if (total_ >= GARBAGE_MIN_BYTES && outsideText_ * GARBAGE_SHARE >= total_)
    return HeardVerdict::Garbage;
  if (total_ >= TEXT_WITHOUT_SENTENCE_BYTES) return HeardVerdict::Garbage;
  return HeardVerdict::Undecided;
}

int32_t ReceiverListener::Sentence() const {
  if (rmc_) return SENTENCE_RMC;
  if (gga_) return SENTENCE_GGA;
  if (gll_) return SENTENCE_GLL;
  return -1;
}

// ---- the places to try ----

std::vector<ProbeTarget> ProbeTargets(const std::vector<std::string>& devicePatterns) {
  std::vector<ProbeTarget> targets;
  auto named = [&](const std::string& line) {
    return std::any_of(targets.begin(), targets.end(),
                       [&](const ProbeTarget& t) { return t.line == line; });
  };
  for (int com = 1; com <= COM_PORT_COUNT; ++com) {
    std::string line = ComPortDevice(com);
    // When COM1: and COM3: name the same line, only the first is kept, with index 0.
    if (!named(line)) targets.push_back({line, com - 1});
  }
  for (const std::string& pattern : devicePatterns) {
    glob_t found{};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
      std::vector<std::string> paths(found.gl_pathv, found.gl_pathv + found.gl_pathc);
      // Plain byte order, so "/dev/ttyUSB10" comes before "/dev/ttyUSB2". The paths were copied
      // out first because globfree releases glob's own.
      std::sort(paths.begin(), paths.end());
      for (const std::string& path : paths)
        if (!named(path)) targets.push_back({path, -1});
    }
    globfree(&found);
  }
  return targets;
}

std::u16string ProbeTargetLabel(const ProbeTarget& target) {
  std::u16string label = target.comIndex >= 0 ? ComPortName(target.comIndex) : u"";
  if (!label.empty()) label += u" ";
  return label + Utf8ToWide(target.line);
}

// ---- trying them ----

namespace {

// Where a target stands in the message texts: "/dev/ttyACM0 (COM2:)" or the bare path.
std::u16string Place(const ProbeTarget& target) {
  std::u16string place = Utf8ToWide(target.line);
  if (target.comIndex >= 0) place += u" (" + ComPortName(target.comIndex) + u")";
  return place;
}

// Takes an index of BAUD_RATES, not a rate, and does not check it: the -1 of a network line must
// be kept out by the caller.
std::u16string SpeedText(int32_t baudRate) {
  return Utf8ToWide(std::to_string(BAUD_RATES[baudRate])) + u" bit/s";
}

// The attempts a target takes at most: one for a network line, one a speed for a device.
int AttemptsOf(const ProbeTarget& target) {
  ReceiverAddress address;
  std::string failure;
  // A line that does not parse counts as a device with six attempts; Try returns at once for it
  // and Run steps over all six.
  bool network = ParseReceiverAddress(target.line, address, failure) &&
                 address.kind != ReceiverKind::SerialDevice;
  return network ? 1 : static_cast<int>(std::size(PROBE_SPEED_ORDER));
}

class Prober {
 public:
  // Keeps references only: the targets and the report must outlive the Prober. The total is summed
  // up front so that the percentage has a fixed base.
  Prober(const std::vector<ProbeTarget>& targets, ProgressReport& report)
      : targets_(targets), report_(report) {
    for (const ProbeTarget& t : targets) total_ += AttemptsOf(t);
  }

  ProbeResult Run() {
    for (const ProbeTarget& target : targets_) {
      if (report_.Cancelled()) break;
      const int before = done_;
      ProbeResult result = Try(target);
      // Try may leave early, with speeds untried and uncounted. Setting done_ from `before` makes
      // each target weigh its full share: a device silent at its first speed still moves done_
      // from 0 to 6.
      done_ = before + AttemptsOf(target);
      if (result.found || report_.Cancelled()) {
        if (report_.Cancelled()) result = ProbeResult{};
        return result;
      }
    }
    return ProbeResult{};
  }

 private:
  void Show(const std::u16string& text) {
    // Whole percent, rounded down: two devices make 12 attempts, and 3 done show 25.
    report_.Show(text.c_str(), total_ > 0 ? done_ * 100 / total_ : 0);
  }

  ProbeResult Try(const ProbeTarget& target) {
    ReceiverAddress address;
    std::string failure;
    if (!ParseReceiverAddress(target.line, address, failure)) return {};
    if (address.kind != ReceiverKind::SerialDevice) return TryNetwork(target, address);
    return TrySerial(target);
  }

  ProbeResult TryNetwork(const ProbeTarget& target, const ReceiverAddress& address) {
    Show(u"Trying " + Place(target) + u"...");
    NetPort port;
    auto protocol = address.kind == ReceiverKind::Gpsd ? NetPort::Protocol::GpsdNmeaWatch
                                                       : NetPort::Protocol::NmeaText;
    if (!port.Open(address.host, address.service, protocol)) return {};
    ReceiverListener listener(false);
    Listen(port, listener);
    // This listener was told no Garmin request went out, so Garmin cannot be its verdict; garbage
    // and silence both count as nothing found.
    if (listener.Verdict() != HeardVerdict::Nmea) return {};
    return {true, target, PROTOCOL_NMEA, -1, listener.Sentence()};
  }

  ProbeResult TrySerial(const ProbeTarget& target) {
    SerialPort port;
    if (!port.Open(target.line)) return {};
    for (int32_t baudRate : PROBE_SPEED_ORDER) {
      if (report_.Cancelled()) return {};
      Show(u"Trying " + Place(target) + u" at " + SpeedText(baudRate) + u"...");
      port.Configure(BAUD_RATES[baudRate]);
      // What came at the speed before is no evidence for this one; nor is what was under
      // way while the speed changed.
      tcflush(port.fd(), TCIFLUSH);
      // Gives bytes still on their way time to arrive, so that the second flush discards them too.
      port.Pause(PROBE_SETTLE_MS);
      tcflush(port.fd(), TCIFLUSH);
      const bool askGarmin = baudRate == PROBE_GARMIN_SPEED;
      if (askGarmin) {
        std::vector<uint8_t> request;
        // Two zero units in a row end the request; a single zero is part of it and is sent.
        for (const uint16_t* u = GARMIN_PRODUCT_REQUEST; u[0] != 0 || u[1] != 0; ++u)
          request.push_back(static_cast<uint8_t>(*u));
        port.Write(request.data(), request.size(), PROBE_READ_SLICE_MS);
      }
      ReceiverListener listener(askGarmin);
      Listen(port, listener);
      switch (listener.Verdict()) {
        case HeardVerdict::Garmin:
          return {true, target, PROTOCOL_GARMIN, PROBE_GARMIN_SPEED, -1};
        case HeardVerdict::Nmea:
          return {true, target, PROTOCOL_NMEA, baudRate, listener.Sentence()};
        // Garbage and Undecided both mean that this speed did not prove itself, so the next one
        // gets its turn.
        default:
          break;
      }
      // Not a byte in a whole listen (at 9600 the Garmin request unanswered too): a receiver
      // at another speed would still have sent garbled bytes, so it is silent at all of them.
      if (listener.BytesHeard() == 0) return {};
      ++done_;
    }
    return {};
  }

  // Reads until the verdict is in (for NMEA: until a whole cycle of sentences has come),
  // PROBE_LISTEN_MS have passed, the line has dropped or the user cancelled.
  void Listen(ReceiverPort& port, ReceiverListener& listener) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(PROBE_LISTEN_MS);
    uint8_t buffer[512];
    for (;;) {
      HeardVerdict verdict = listener.Verdict();
      if (verdict == HeardVerdict::Garmin || verdict == HeardVerdict::Garbage) return;
      if (verdict == HeardVerdict::Nmea && listener.HeardAWholeCycle()) return;
      if (report_.Cancelled() || port.Dropped()) return;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // Must stay ahead of the read: a negative remainder passed on as the wait could equal
      // WAIT_FOREVER (-1). Running out of time is no failure, since one right sentence already
      // makes the caller's verdict Nmea.
      if (left.count() <= 0) return;
      // Short slices let a cancel be noticed within about 50 ms; with 30 ms left the last wait is
      // 30.
      int wait = static_cast<int>(std::min<int64_t>(left.count(), PROBE_READ_SLICE_MS));
      size_t n = port.Read(buffer, sizeof buffer, wait);
      listener.Take(buffer, n);
    }
  }

  const std::vector<ProbeTarget>& targets_;
  ProgressReport& report_;
  int total_ = 0;
  int done_ = 0;
};

}  // namespace

ProbeResult FindReceiver(const std::vector<ProbeTarget>& targets, ProgressReport& report) {
  return Prober(targets, report).Run();
}

std::u16string ProbeResultMessage(const ProbeResult& result) {
  if (!result.found) return u"No receiver found on COM1: to COM8: or the serial devices present.";
  std::u16string text =
      result.protocol == PROTOCOL_GARMIN ? u"Found GRMN (Garmin binary)" : u"Found NMEA 0183";
  // A network line has baudRate -1 and gets no speed in the text.
  if (result.baudRate >= 0) text += u" at " + SpeedText(result.baudRate);
  text += u" on " + Place(result.target);
  if (result.target.comIndex < 0)
    text += u", which no COM port names: put its path on a line of ComPorts.txt to use it";
  return text;
}

}  // namespace vm
