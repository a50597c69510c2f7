// The Garmin binary serial link.
//
// A packet on the wire: DLE (16), packet id, size (the number of data bytes), the data, a
// checksum, DLE, ETX (3). The checksum is the two's complement of the 8-bit sum of the id, the
// size and the data, so that id + size + data + checksum is 0 modulo 256. Every byte of value
// 16 in the size, the data or the checksum is sent twice; the receiving side reads it once.
//
// The framing (building a packet's bytes, and finding packets in received bytes) is pure
// functions of bytes with no I/O in them. The exchanges read the shared receive queue that
// the serial reader fills (serial_link.h), through one deframer for each answer:
//   - a product request once at connect: only a missing answer matters (it ends the link);
//   - a position request on every cycle of the position worker, and for a calibration point
//     taken from the receiver.
//
// Shared state: g.receiveQueue (filled by the serial reader; a transaction is its one
// consumer while it runs, one at a time, and lets go of what it holds before every request
// and after the answer), g.garminStop (set by GpsDisconnect: a
// transaction under way gives up at its next look), g.linkTimer (advanced every 100 ms by the
// ticker; a transaction resets it before each of its waits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vm {

inline constexpr uint8_t GARMIN_DLE = 16;
inline constexpr uint8_t GARMIN_ETX = 3;

// Packet ids used here.
inline constexpr uint8_t GARMIN_ACK = 6;        // acknowledgement
inline constexpr uint8_t GARMIN_COMMAND = 10;   // command (data 2, 0: transfer position)
inline constexpr uint8_t GARMIN_POSITION = 17;  // position: two doubles, radians
inline constexpr uint8_t GARMIN_NAK = 21;       // refusal
inline constexpr uint8_t GARMIN_PRODUCT_REQUEST_ID = 254;
inline constexpr uint8_t GARMIN_PRODUCT_DATA = 255;

// Packets to send as 16-bit units, one byte value each, ended by two 0 units (which are not
// sent). None of them holds a 16 in its body.
inline constexpr uint16_t GARMIN_PRODUCT_REQUEST[] = {16, 254, 1, 32, 225, 16, 3, 0, 0};
inline constexpr uint16_t GARMIN_POSITION_REQUEST[] = {16, 10, 2, 2, 0, 242, 16, 3, 0, 0};
// The acknowledgement we send always carries the data 10, 0, whatever it acknowledges.
inline constexpr uint16_t GARMIN_ACKNOWLEDGEMENT[] = {16, 6, 2, 10, 0, 238, 16, 3, 0, 0};

// Radians to degrees, as the receiver's positions have always been converted.
inline constexpr double GARMIN_DEGREES_PER_RADIAN = 57.29577950560105;

// A transaction gives up when g.linkTimer has passed this many ticks (about 5 s) at one of
// its waits, or when refusals have gone on for that long in all.
inline constexpr int32_t GARMIN_TIMEOUT_TICKS = 50;

// ---- framing ----

uint8_t GarminChecksum(uint8_t id, std::span<const uint8_t> data);

// The wire bytes of a packet (at most 255 data bytes; more are cut off).
std::vector<uint8_t> FrameGarminPacket(uint8_t id, std::span<const uint8_t> data);

// A packet read from the wire, with the doubled DLE bytes of its body read once.
struct GarminPacket {
  uint8_t id = 0;
  uint8_t size = 0;
  std::array<uint8_t, 255> data{};  // data[size..] are 0
  uint8_t checksum = 0;
  bool ChecksumOk() const;
};

// How far a packet has arrived.
enum class GarminFrameProgress {
  None,    // no packet has started
  Header,  // DLE, id and size have arrived
  Body,    // ... and all the data and the checksum (the DLE ETX trailer not yet)
  Whole,   // ... and the DLE ETX trailer
};

// Finds packets in received bytes, one byte at a time. Bytes before a packet's DLE are
// skipped; so are a DLE followed by DLE or ETX (the inside or the end of a packet that
// started before). A broken packet (a single DLE inside its body, a trailer other than
// DLE ETX) is dropped, and its DLE may start the next packet. The checksum is not tested
// here: GarminPacket::ChecksumOk tells.
class GarminDeframer {
 public:
  // Takes the next byte; true when it completed a packet (then Last() holds it).
  bool Push(uint8_t byte);
  // The packet being read (its id, size and the data so far) and how far it has come. After a
  // completed packet, Progress() is None until the next one starts.
  GarminFrameProgress Progress() const;
  const GarminPacket& Current() const { return current_; }
  const GarminPacket& Last() const { return last_; }

 private:
  enum class State { Hunt, AfterDle, Size, Data, Checksum, TrailerDle, TrailerEtx };
  bool Stuffed(uint8_t byte, uint8_t* value);
  void Restart(uint8_t byte);
  State state_ = State::Hunt;
  bool pendingDle_ = false;  // a DLE of the body came; its double must follow
  int received_ = 0;         // data bytes of the current packet so far
  GarminPacket current_;
  GarminPacket last_;
};

// The first `maxPackets` packets in a run of received units (one byte value per unit; units
// above 255 count by their low byte) and how far the packet after them has come.
struct GarminScan {
  std::vector<GarminPacket> packets;  // completed, in order
  GarminFrameProgress next = GarminFrameProgress::None;
  GarminPacket nextPacket;  // the one under way (id and size valid from Header on)
};
GarminScan ScanGarminUnits(std::span<const uint16_t> units, size_t maxPackets);

// ---- the link ----

// Lets go of everything the receive queue holds. The queue's consumer only.
void ClearReceiveBuffer();
// Lets go of what the receive queue holds (an answer is awaited after it), then the low byte
// of each unit to the port, up to two consecutive 0 units (not sent; a single 0 unit before
// a non-zero one is sent). The queue's consumer only: a Garmin transaction.
void SendPacket(const uint16_t* units);
// The low byte of each unit to the port, up to the first 0 unit; the receive queue is left
// alone (the NMEA parser may be taking from it). Any thread.
void SendText(const uint16_t* units);

// Sends the packet and waits for the receiver's acknowledgement and the answer packet after
// it; returns that answer (its data read once), or nothing when the receiver did not answer
// within about 5 s at one of the waits, refused for about 5 s, or g.garminStop was set or
// `giveUp` (when given, asked at every look) returned true. A refusal, or an answer whose
// checksum is wrong, makes it send the request again. On success the answer is acknowledged.
// One transaction runs at a time: a second waits for the first (serving message boxes on the
// user-interface thread) or gives up at g.garminStop or `giveUp`.
using GarminGiveUp = std::function<bool()>;
std::optional<GarminPacket> GarminTransaction(const uint16_t* packet,
                                              const GarminGiveUp& giveUp = {});

// The position in a position packet's data: two little-endian doubles, latitude then
// longitude in radians, turned into degrees. 1 with both set; 0 with both 0.0 when the packet
// holds no position: fewer than 16 data bytes, or values that are not numbers or lie beyond
// 90 degrees of latitude or 180 of longitude.
int DecodeGarminPosition(const GarminPacket& packet, double& longitude, double& latitude);

// What a position request came back with.
enum class GarminPositionAnswer {
  Position,    // a usable position
  NoPosition,  // an answer that holds no usable position (DecodeGarminPosition gave 0)
  NoAnswer,    // the transaction failed: silence, refusals for too long, or g.garminStop
};

// The receiver's position in degrees (longitude east positive first, latitude north positive
// second), both 0.0 unless the answer is Position. Only NoAnswer means the receiver is gone.
GarminPositionAnswer AskGarminPosition(double& longitude, double& latitude);

// As AskGarminPosition: 1 for a position, 0 (both 0.0) for anything else.
int RequestGarminPosition(double& longitude, double& latitude);

}  // namespace vm
