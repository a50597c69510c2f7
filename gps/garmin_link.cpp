#include "gps/garmin_link.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "gps/serial_link.h"
#include "core/bytes.h"
#include "core/state.h"
#include "core/ui_sleep.h"

namespace vm {

// ---- framing ----

uint8_t GarminChecksum(uint8_t id, std::span<const uint8_t> data) {
  // For the position request, id 10, size 2 and data 2, 0 add up to 14, and 256 - 14 gives 242. A
  // sum whose low byte is 0 gives 256, which the cast turns into 0.
  uint32_t sum = id + static_cast<uint32_t>(data.size());
  for (uint8_t b : data) sum += b;
  return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

std::vector<uint8_t> FrameGarminPacket(uint8_t id, std::span<const uint8_t> data) {
  // The cut comes first so that the size byte and the checksum both describe the bytes really
  // sent.
  data = data.first(std::min<size_t>(data.size(), 255));
  // The id goes out undoubled, and Restart likewise reads it as a single byte, so 16 and 3 cannot
  // serve as ids.
  std::vector<uint8_t> out{GARMIN_DLE, id};
  auto put = [&out](uint8_t b) {
    out.push_back(b);
    if (b == GARMIN_DLE) out.push_back(b);
  };
  put(static_cast<uint8_t>(data.size()));
  for (uint8_t b : data) put(b);
  put(GarminChecksum(id, data));
  out.push_back(GARMIN_DLE);
  out.push_back(GARMIN_ETX);
  return out;
}

bool GarminPacket::ChecksumOk() const {
  return GarminChecksum(id, std::span<const uint8_t>(data.data(), size)) == checksum;
}

// The previous byte was a DLE that cannot belong to the packet being read: it may be the
// start of the next one.
void GarminDeframer::Restart(uint8_t byte) {
  pendingDle_ = false;
  // After a DLE, a second one is a doubled body byte and ETX ends a packet, so neither can be an
  // id and the hunt goes on.
  if (byte == GARMIN_DLE || byte == GARMIN_ETX) {
    state_ = State::Hunt;
    return;
  }
  current_ = GarminPacket{};
  current_.id = byte;
  received_ = 0;
  state_ = State::Size;
}

// A byte of the size, the data or the checksum, where a DLE comes doubled. True with the
// value once it is whole; false while the second DLE is awaited or when the packet broke.
bool GarminDeframer::Stuffed(uint8_t byte, uint8_t* value) {
  if (pendingDle_) {
    if (byte != GARMIN_DLE) {
      Restart(byte);
      return false;
    }
    pendingDle_ = false;
    *value = GARMIN_DLE;
    return true;
  }
  if (byte == GARMIN_DLE) {
    pendingDle_ = true;
    return false;
  }
  *value = byte;
  return true;
}

bool GarminDeframer::Push(uint8_t byte) {
  uint8_t value = 0;
  switch (state_) {
    case State::Hunt:
      if (byte == GARMIN_DLE) state_ = State::AfterDle;
      return false;
    case State::AfterDle:
      Restart(byte);
      return false;
    case State::Size:
      if (!Stuffed(byte, &value)) return false;
      current_.size = value;
      // With no data bytes the Data state must be skipped, since it stores a byte before it
      // compares the count.
      state_ = value == 0 ? State::Checksum : State::Data;
      return false;
    case State::Data:
      if (!Stuffed(byte, &value)) return false;
      current_.data[received_++] = value;
      if (received_ == current_.size) state_ = State::Checksum;
      return false;
    case State::Checksum:
      if (!Stuffed(byte, &value)) return false;
      current_.checksum = value;
      state_ = State::TrailerDle;
      return false;
    case State::TrailerDle:
      state_ = byte == GARMIN_DLE ? State::TrailerEtx : State::Hunt;
      return false;
    case State::TrailerEtx:
      if (byte != GARMIN_ETX) {
        Restart(byte);
        return false;
      }
      // The copy keeps the finished packet readable through Last() while Restart clears `current_`
      // for the next.
      last_ = current_;
      state_ = State::Hunt;
      return true;
  }
  return false;
}

GarminFrameProgress GarminDeframer::Progress() const {
  switch (state_) {
    case State::Hunt:
    case State::AfterDle:
    case State::Size:
      return GarminFrameProgress::None;
    case State::Data:
    case State::Checksum:
      return GarminFrameProgress::Header;
    case State::TrailerDle:
    case State::TrailerEtx:
      return GarminFrameProgress::Body;
  }
  return GarminFrameProgress::None;
}

GarminScan ScanGarminUnits(std::span<const uint16_t> units, size_t maxPackets) {
  GarminScan scan;
  GarminDeframer deframer;
  for (uint16_t unit : units) {
    if (scan.packets.size() >= maxPackets) return scan;
    if (deframer.Push(static_cast<uint8_t>(unit))) scan.packets.push_back(deframer.Last());
  }
  if (scan.packets.size() < maxPackets) {
    scan.next = deframer.Progress();
    scan.nextPacket = deframer.Current();
  }
  return scan;
}

// ---- the link ----

void ClearReceiveBuffer() { g.receiveQueue.Drop(); }

namespace {

// One transaction at a time: it is the receive queue's consumer while it runs. The position
// worker's requests and the calibration tap's (on the user-interface thread) may meet.
std::mutex transactionMutex;

void SendUnits(const uint16_t* units, bool endsWithTwoZeros) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0;; ++i) {
    if (units[i] == 0 && (!endsWithTwoZeros || units[i + 1] == 0)) break;
    bytes.push_back(static_cast<uint8_t>(units[i]));
  }
  WriteToPort(bytes.data(), bytes.size());
}

// The receiver's answer as it arrives: every byte taken from the receive queue goes through
// one deframer, so that packets split across reads, or run together in one, come out whole
// and in order.
class AnswerReader {
 public:
  // Takes what has arrived since the last look.
  const GarminScan& Look() {
    uint8_t bytes[256];
    for (size_t n; (n = g.receiveQueue.Pop(bytes, sizeof bytes)) > 0;) {
      for (size_t k = 0; k < n; ++k)
        if (deframer_.Push(bytes[k])) scan_.packets.push_back(deframer_.Last());
    }
    scan_.next = deframer_.Progress();
    scan_.nextPacket = deframer_.Current();
    return scan_;
  }

 private:
  GarminDeframer deframer_;
  GarminScan scan_;
};

enum class WaitEnd { Arrived, Stopped, TimedOut };

// Whether the transaction is to give up at once: g.garminStop, or its caller's own reason.
bool GivingUp(const GarminGiveUp& giveUp) {
  return g.garminStop.load() != 0 || (giveUp && giveUp());
}

// Polls the receive queue every 10 ms (on the user-interface thread serving other threads'
// message boxes meanwhile) until `arrived` holds for what has come, the transaction gives up,
// or g.linkTimer passes the time-out.
template <typename Arrived>
WaitEnd WaitForAnswer(AnswerReader& reader, const GarminGiveUp& giveUp, Arrived arrived) {
  for (;;) {
    if (GivingUp(giveUp)) return WaitEnd::Stopped;
    if (arrived(reader.Look())) return WaitEnd::Arrived;
    if (g.linkTimer.load() > GARMIN_TIMEOUT_TICKS) return WaitEnd::TimedOut;
    UiAwareSleep(10);
  }
}

bool HeaderArrived(const GarminScan& s) {
  return !s.packets.empty() || s.next != GarminFrameProgress::None;
}
bool FirstPacketArrived(const GarminScan& s) { return !s.packets.empty(); }
bool AnswerBodyArrived(const GarminScan& s) {
  return s.packets.size() >= 2 || (s.packets.size() == 1 && s.next == GarminFrameProgress::Body);
}

// Takes the transaction lock, serving message boxes meanwhile on the user-interface thread;
// false when the transaction gives up first.
bool LockTransaction(std::unique_lock<std::mutex>& lock, const GarminGiveUp& giveUp) {
  lock = std::unique_lock<std::mutex>(transactionMutex, std::try_to_lock);
  while (!lock.owns_lock()) {
    if (GivingUp(giveUp)) return false;
    UiAwareSleep(10);
    lock.try_lock();
  }
  return true;
}

}  // namespace

void SendPacket(const uint16_t* units) {
  ClearReceiveBuffer();
  SendUnits(units, true);
}

// The Tripmate's wake-up goes while the NMEA parser takes what the receiver says: nothing
// of that is let go.
void SendText(const uint16_t* units) { SendUnits(units, false); }

std::optional<GarminPacket> GarminTransaction(const uint16_t* packet, const GarminGiveUp& giveUp) {
  std::unique_lock<std::mutex> lock;
  if (!LockTransaction(lock, giveUp)) return std::nullopt;
  // Ticks since the first request. The receiver answers a garbled request with a refusal and
  // we ask again at once, but one that refuses everything must not keep us here for ever.
  int32_t elapsedTicks = 0;
  for (bool firstAttempt = true;; firstAttempt = false) {
    SendPacket(packet);  // what came before the request is no answer to it
    if (firstAttempt)
      g.linkTimer.store(0);
    else
      elapsedTicks += g.linkTimer.exchange(0);

    AnswerReader reader;
    if (WaitForAnswer(reader, giveUp, HeaderArrived) != WaitEnd::Arrived) return std::nullopt;
    elapsedTicks += g.linkTimer.exchange(0);
    if (WaitForAnswer(reader, giveUp, FirstPacketArrived) != WaitEnd::Arrived) return std::nullopt;
    UiAwareSleep(10);
    if (GivingUp(giveUp)) return std::nullopt;
    const GarminPacket reply = reader.Look().packets[0];
    bool refused = reply.id != GARMIN_ACK || !reply.ChecksumOk();

    GarminPacket answer;
    if (!refused) {
      elapsedTicks += g.linkTimer.exchange(0);
      if (WaitForAnswer(reader, giveUp, AnswerBodyArrived) != WaitEnd::Arrived) return std::nullopt;
      const GarminScan& scan = reader.Look();
      answer = scan.packets.size() >= 2 ? scan.packets[1] : scan.nextPacket;
      if (GivingUp(giveUp)) return std::nullopt;
      refused = !answer.ChecksumOk();  // garbled on the way: ask again
    }
    if (refused) {
      if (elapsedTicks + g.linkTimer.load() > GARMIN_TIMEOUT_TICKS) return std::nullopt;
      continue;
    }
    SendPacket(GARMIN_ACKNOWLEDGEMENT);
    return answer;
  }
}

int DecodeGarminPosition(const GarminPacket& packet, double& longitude, double& latitude) {
  longitude = 0.0;
  latitude = 0.0;
  if (packet.size < 16) return 0;
  double lat = GetLeF64(&packet.data[0]) * GARMIN_DEGREES_PER_RADIAN;
  double lon = GetLeF64(&packet.data[8]) * GARMIN_DEGREES_PER_RADIAN;
  // A NaN makes both > tests false, so the range tests alone would let it through.
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0)
    return 0;
  longitude = lon;
  latitude = lat;
  return 1;
}

GarminPositionAnswer AskGarminPosition(double& longitude, double& latitude) {
  longitude = 0.0;
  latitude = 0.0;
  std::optional<GarminPacket> answer = GarminTransaction(GARMIN_POSITION_REQUEST);
  if (!answer) return GarminPositionAnswer::NoAnswer;
  return DecodeGarminPosition(*answer, longitude, latitude) == 1 ? GarminPositionAnswer::Position
                                                                 : GarminPositionAnswer::NoPosition;
}

int RequestGarminPosition(double& longitude, double& latitude) {
  return AskGarminPosition(longitude, latitude) == GarminPositionAnswer::Position ? 1 : 0;
}

}  // namespace vm
