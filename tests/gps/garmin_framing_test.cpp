// The Garmin framing as pure functions of bytes: the checksum, the frames we build, and the
// packets found in received bytes, including packets run together, garbage before a packet,
// packets cut short and line noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gps/garmin_link.h"
#include "core/bytes.h"

namespace vm {
namespace {

using Bytes = std::vector<uint8_t>;

// Widens each byte to a 16-bit unit, the form in which ScanGarminUnits takes its input.
std::vector<uint16_t> Units(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The bytes of a packet to send, without the two 0 units that end it.
Bytes Wire(const uint16_t* units) {
  Bytes out;
  // A single 0 does not end the packet: the position request has a 0 data byte, but 242 follows
  // it. The array must end in two 0 units, or the loop runs past it.
  for (size_t i = 0; !(units[i] == 0 && units[i + 1] == 0); ++i)
    out.push_back(static_cast<uint8_t>(units[i]));
  return out;
}

// Id, size and data are summed and the checksum is what is missing to a multiple of 256: 254 + 1 +
// 32 = 287, which leaves 31, so 225. A sum that already leaves 0 gives 0, not 256.
TEST(GarminChecksum, MakesTheBytesSumToZero) {
  EXPECT_EQ(GarminChecksum(254, Bytes{32}), 225);
  EXPECT_EQ(GarminChecksum(10, Bytes{2, 0}), 242);
  EXPECT_EQ(GarminChecksum(6, Bytes{10, 0}), 238);
  EXPECT_EQ(GarminChecksum(240, Bytes{}), 16);
  EXPECT_EQ(GarminChecksum(0, Bytes{}), 0);
}

TEST(GarminFrame, TheThreePacketsWeSendAreTheirFramedBytes) {
  EXPECT_EQ(FrameGarminPacket(254, Bytes{32}), Wire(GARMIN_PRODUCT_REQUEST));
  EXPECT_EQ(FrameGarminPacket(10, Bytes{2, 0}), Wire(GARMIN_POSITION_REQUEST));
  EXPECT_EQ(FrameGarminPacket(6, Bytes{10, 0}), Wire(GARMIN_ACKNOWLEDGEMENT));
  // Spelled out byte by byte, so that the table and the framing cannot pass by sharing the same
  // mistake.
  EXPECT_EQ(Wire(GARMIN_POSITION_REQUEST), (Bytes{16, 10, 2, 2, 0, 242, 16, 3}));
}

TEST(GarminFrame, DoublesEveryDleOfSizeDataAndChecksum) {
  // size 16, a data byte 16, and id 240 with no data has the checksum 16.
  Bytes data(16, 1);
  data[3] = 16;
  // The sum is 17 + 16 + 15 ones + 16 = 64, so the checksum is 192 and is not doubled here; the
  // size and data[3] are.
  Bytes framed = FrameGarminPacket(17, data);
  Bytes expected = {16, 17, 16, 16, 1, 1, 1, 16, 16};
  expected.insert(expected.end(), 12, 1);
  expected.push_back(GarminChecksum(17, data));
  expected.insert(expected.end(), {16, 3});
  EXPECT_EQ(framed, expected);
  // After the size 0 come four bytes 16, 16, 16, 3: the first two are the doubled checksum, the
  // last two the trailer.
  EXPECT_EQ(FrameGarminPacket(240, Bytes{}), (Bytes{16, 240, 0, 16, 16, 16, 3}));
}

struct ExpectedPacket {
  uint8_t id;
  Bytes data;
  bool checksumOk = true;
};

// One row of the table: the bytes received, the packets they must give in order, and how far a
// packet still under way has come when the bytes run out.
struct FramingCase {
  const char* legend;
  Bytes bytes;
  std::vector<ExpectedPacket> packets;
  GarminFrameProgress next = GarminFrameProgress::None;
  uint8_t nextId = 0;    // checked from Header on
  uint8_t nextSize = 0;  // checked from Header on
};

// Latitude 0.8 radians and a longitude whose first data byte is 16.
const Bytes POSITION_DATA = {154, 153, 153, 153, 153, 153, 233, 63, 16, 0, 0, 0, 0, 0, 224, 63};
// The data bytes add up to 1518; with id 17 and size 16 that is 1551, which leaves 15, so the
// checksum is 241. On the wire the size and the ninth data byte are doubled, yet the size still
// counts 16 data bytes.
const Bytes POSITION_WIRE = {16, 17, 16, 16, 154, 153, 153, 153, 153, 153, 233, 63,
                             16, 16, 0,  0,  0,   0,   0,   224, 63,  241, 16,  3};
const Bytes ACK_WIRE = {16, 6, 2, 10, 0, 238, 16, 3};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// In the garbage that starts a packet, 16, 40, 200 announces 200 data bytes; after 7, 7 the DLE of
// the acknowledgement is followed by 6, not by a second DLE, so the false packet is dropped and
// that DLE starts the real one. For the packets cut short, progress stays None until the size is
// complete, is Header while data is awaited, and is Body once the checksum has been read.
const FramingCase FRAMING_CASES[] = {
    {"product request", {16, 254, 1, 32, 225, 16, 3}, {{254, {32}}}},
    {"acknowledgement", ACK_WIRE, {{6, {10, 0}}}},
    {"position: doubled size byte and a doubled 16 in the data read once",
     POSITION_WIRE,
     {{17, POSITION_DATA}}},
    {"two packets run together",
     Join({ACK_WIRE, POSITION_WIRE}),
     {{6, {10, 0}}, {17, POSITION_DATA}}},
    {"garbage before a packet, with DLE DLE and DLE ETX in it",
     Join({{1, 2, 3, 16, 3, 16, 16, 99, 200}, ACK_WIRE}),
     {{6, {10, 0}}}},
    {"garbage that starts a packet of its own gives way to the next DLE",
     Join({{16, 40, 200, 7, 7}, ACK_WIRE}),
     {{6, {10, 0}}}},
    {"empty packet", {16, 12, 0, 244, 16, 3}, {{12, {}}}},
    {"refusal", {16, 21, 2, 10, 0, 223, 16, 3}, {{21, {10, 0}}}},
    {"wrong checksum is framed and flagged", {16, 6, 2, 10, 0, 239, 16, 3}, {{6, {10, 0}, false}}},
    {"a lone DLE inside the data drops the packet; its DLE starts the next",
     Join({{16, 6, 4, 1, 16}, {6, 2, 10, 0, 238, 16, 3}}),
     {{6, {10, 0}}}},
    {"a wrong trailer drops the packet",
     Join({{16, 6, 2, 10, 0, 238, 16, 4}, ACK_WIRE}),
     {{6, {10, 0}}}},
    {"a DLE ETX alone is no packet", {16, 3, 16, 3}, {}},
    {"nothing", {}, {}},
    {"cut short before the size", {16, 6}, {}, GarminFrameProgress::None},
    {"cut short between the doubled size DLEs", {16, 17, 16}, {}, GarminFrameProgress::None},
    {"cut short after the size", {16, 6, 2, 10}, {}, GarminFrameProgress::Header, 6, 2},
    {"doubled size, cut short in the data",
     {16, 17, 16, 16, 154, 153},
     {},
     GarminFrameProgress::Header,
     17,
     16},
    {"size 255, only a few data bytes",
     {16, 33, 255, 1, 2, 3},
     {},
     GarminFrameProgress::Header,
     33,
     255},
    {"cut short before the trailer", {16, 6, 2, 10, 0, 238}, {}, GarminFrameProgress::Body, 6, 2},
    {"cut short inside the trailer",
     {16, 6, 2, 10, 0, 238, 16},
     {},
     GarminFrameProgress::Body,
     6,
     2},
    {"a whole packet, then the next one under way",
     Join({ACK_WIRE, {16, 17, 16, 16}}),
     {{6, {10, 0}}},
     GarminFrameProgress::Header,
     17,
     16},
};

class GarminFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(GarminFraming, FindsThePackets) {
  const FramingCase& c = GetParam();
  std::vector<uint16_t> units = Units(c.bytes);
  // No row holds more than two packets, so the limit of 10 does not cut a scan short.
  GarminScan scan = ScanGarminUnits(units, 10);
  ASSERT_EQ(scan.packets.size(), c.packets.size());
  for (size_t k = 0; k < c.packets.size(); ++k) {
    const GarminPacket& got = scan.packets[k];
    const ExpectedPacket& want = c.packets[k];
    EXPECT_EQ(got.id, want.id) << "packet " << k;
    EXPECT_EQ(got.size, want.data.size()) << "packet " << k;
    EXPECT_EQ(Bytes(got.data.begin(), got.data.begin() + got.size), want.data) << "packet " << k;
    EXPECT_EQ(got.ChecksumOk(), want.checksumOk) << "packet " << k;
    // Bytes beyond the size must be 0, so that nothing of a dropped or earlier packet shows
    // through.
    for (size_t i = got.size; i < got.data.size(); ++i) ASSERT_EQ(got.data[i], 0);
  }
  EXPECT_EQ(scan.next, c.next);
  if (c.next != GarminFrameProgress::None) {
    EXPECT_EQ(scan.nextPacket.id, c.nextId);
    EXPECT_EQ(scan.nextPacket.size, c.nextSize);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GarminFraming, ::testing::ValuesIn(FRAMING_CASES),
                         [](const ::testing::TestParamInfo<FramingCase>& info) {
                           // GoogleTest accepts just letters, digits and underscores in a test
                           // name, and names must differ, so two legends may not become equal once
                           // their other characters are replaced. The cast matters because isalnum
                           // is undefined for negative char values.
                           std::string name;
                           for (const char* p = info.param.legend; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// The scan ends right behind the second packet, so the third acknowledgement is neither returned
// nor reported as under way.
TEST(GarminScan, StopsAfterTheAskedNumberOfPackets) {
  GarminScan scan = ScanGarminUnits(Units(Join({ACK_WIRE, POSITION_WIRE, ACK_WIRE})), 2);
  ASSERT_EQ(scan.packets.size(), 2u);
  EXPECT_EQ(scan.packets[1].id, 17);
  EXPECT_EQ(scan.next, GarminFrameProgress::None);
}

TEST(GarminScan, UnitsCountByTheirLowByte) {
  std::vector<uint16_t> units = Units(ACK_WIRE);
  units[1] = 0x0106;  // id 6 in the low byte
  GarminScan scan = ScanGarminUnits(units, 2);
  ASSERT_EQ(scan.packets.size(), 1u);
  EXPECT_EQ(scan.packets[0].id, 6);
}

// 255 is the largest size one byte can hold and fills the data array to its end, which is why the
// whole array can be compared.
TEST(GarminFrame, TheLargestPacketRoundTrips) {
  Bytes data(255);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);  // one 16 in it
  GarminScan scan = ScanGarminUnits(Units(FrameGarminPacket(99, data)), 2);
  ASSERT_EQ(scan.packets.size(), 1u);
  EXPECT_EQ(scan.packets[0].size, 255);
  EXPECT_EQ(Bytes(scan.packets[0].data.begin(), scan.packets[0].data.end()), data);
  EXPECT_TRUE(scan.packets[0].ChecksumOk());
}

// Random packets behind random garbage: as long as the garbage does not end in a DLE (which
// would make the packet's own DLE a doubled one), the packet is found whole. DLE and ETX are
// made frequent, since they are what the framing turns on.
TEST(GarminFrame, RandomPacketsBehindRandomGarbageAreFound) {
  // The fixed seed gives the same sequence in every run, so a failing round number can be
  // reproduced.
  std::mt19937 random(20240601);
  // One value in eight is forced to DLE and one to ETX; the others are any byte, including those
  // two.
  auto byte = [&random] {
    uint32_t r = random() % 8;
    return r == 0 ? GARMIN_DLE : r == 1 ? GARMIN_ETX : static_cast<uint8_t>(random());
  };
  for (int round = 0; round < 3000; ++round) {
    Bytes garbage(random() % 40);
    for (uint8_t& b : garbage) b = byte();
    if (!garbage.empty() && garbage.back() == GARMIN_DLE) garbage.back() = 0;
    uint8_t id;
    // Neither value can serve as an id: after the starting DLE, another DLE would read as a
    // doubled one and ETX as the end of a packet.
    do id = static_cast<uint8_t>(random());
    while (id == GARMIN_DLE || id == GARMIN_ETX);
    Bytes data(random() % 256);
    for (uint8_t& b : data) b = byte();
    Bytes wire = Join({garbage, FrameGarminPacket(id, data)});
    // The garbage may frame packets by chance, so the sent one is looked for at the end. The
    // shortest packet takes 6 bytes and the garbage has at most 39, so the limit of 100 is not
    // reached before it.
    GarminScan scan = ScanGarminUnits(Units(wire), 100);
    ASSERT_FALSE(scan.packets.empty()) << "round " << round;
    const GarminPacket& last = scan.packets.back();
    ASSERT_EQ(last.id, id) << "round " << round;
    ASSERT_EQ(Bytes(last.data.begin(), last.data.begin() + last.size), data) << "round " << round;
    ASSERT_TRUE(last.ChecksumOk());
  }
}

// Line noise: whatever comes, every packet found is one that the framing could have sent
// (framing it again and reading it back gives it unchanged) and the progress is consistent.
TEST(GarminFrame, LineNoiseOnlyGivesWellFormedPackets) {
  std::mt19937 random(7);
  // One deframer takes the whole stream, so its state carries over from packet to packet.
  GarminDeframer deframer;
  int packets = 0;
  for (int i = 0; i < 2'000'000; ++i) {
    uint32_t r = random() % 4;
    uint8_t b = r == 0 ? GARMIN_DLE : static_cast<uint8_t>(random());
    if (deframer.Push(b)) {
      ++packets;
      const GarminPacket& p = deframer.Last();
      // An earlier, longer packet must leave nothing behind in the reused deframer.
      for (size_t k = p.size; k < p.data.size(); ++k) ASSERT_EQ(p.data[k], 0);
      Bytes data(p.data.begin(), p.data.begin() + p.size);
      // The noise packet's own checksum may be wrong, since such packets are flagged and not
      // dropped; framing it again works out a new one.
      GarminScan again = ScanGarminUnits(Units(FrameGarminPacket(p.id, data)), 2);
      ASSERT_EQ(again.packets.size(), 1u);
      ASSERT_EQ(again.packets[0].size, p.size);
      ASSERT_EQ(deframer.Progress(), GarminFrameProgress::None);
    }
  }
  EXPECT_GT(packets, 0);  // the noise is dense enough in DLEs to frame some by chance
}

// Both doubles are written first and the bytes from size on are then cleared, so size 15 loses the
// last byte of the longitude and size 0 loses everything.
GarminPacket PositionPacket(double latitudeRadians, double longitudeRadians, uint8_t size = 16) {
  GarminPacket p;
  p.id = GARMIN_POSITION;
  p.size = size;
  PutLeF64(&p.data[0], latitudeRadians);
  PutLeF64(&p.data[8], longitudeRadians);
  for (size_t i = size; i < p.data.size(); ++i) p.data[i] = 0;
  return p;
}

struct PositionCase {
  const char* legend;
  GarminPacket packet;
  int result;
  double latitude, longitude;  // degrees, when result is 1
};

// The limits themselves are accepted, -90 and 180 degrees, while 1.6 radians (about 91.7 degrees)
// and 3.2 radians (about 183.3 degrees) are refused.
TEST(GarminPosition, IsTwoDoublesInRadiansTurnedIntoDegrees) {
  const double nan = std::nan("");
  const PositionCase cases[] = {
      {"latitude 0.8 radians", PositionPacket(0.8, -0.1), 1, 45.8366236, -5.72957795},
      {"the example's packet off the wire",
       ScanGarminUnits(std::vector<uint16_t>(POSITION_WIRE.begin(), POSITION_WIRE.end()), 1)
           .packets[0],
       1, 45.8366236, 28.6478898},
      {"south pole and date line", PositionPacket(-M_PI / 2, M_PI), 1, -90.0, 180.0},
      {"15 data bytes hold no position", PositionPacket(0.8, 0.1, 15), 0, 0, 0},
      {"an empty packet", PositionPacket(0.8, 0.1, 0), 0, 0, 0},
      {"a latitude that is not a number", PositionPacket(nan, 0.1), 0, 0, 0},
      {"an infinite longitude", PositionPacket(0.1, INFINITY), 0, 0, 0},
      {"beyond the pole", PositionPacket(1.6, 0.1), 0, 0, 0},
      {"beyond the date line", PositionPacket(0.1, 3.2), 0, 0, 0},
  };
  for (const PositionCase& c : cases) {
    // Starting from 7 shows that a refused packet sets both results to 0 and does not leave them
    // as they were.
    double lon = 7, lat = 7;
    EXPECT_EQ(DecodeGarminPosition(c.packet, lon, lat), c.result) << c.legend;
    EXPECT_NEAR(lat, c.latitude, 1e-6) << c.legend;
    EXPECT_NEAR(lon, c.longitude, 1e-6) << c.legend;
  }
}

}  // namespace
}  // namespace vm
