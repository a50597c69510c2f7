// The receiver simulator's own pieces: its sentences, its Garmin frames (checked against the
// link's framing, which is written independently), its motion and its options.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geo/geodesic.h"
#include "gps/garmin_link.h"
#include "tools/sim/sim_core.h"

namespace vm::sim {
namespace {

// The caller passes only the body. NmeaSentence puts "$" in front, then "*", the XOR of the body's
// characters as two upper-case hex digits, and CR LF. Both expected strings are written out whole,
// so a change to any of these parts shows.
TEST(SimSentences, CarryTheirChecksumAndLineEnd) {
  EXPECT_EQ(NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
            "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
  EXPECT_EQ(NmeaSentence("GPGLL,4916.45,N,12311.12,W,225444,A"),
            "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n");
}

TEST(SimSentences, CoordinatesAreDegreesAndMinutes) {
  // 0.1173 of a degree times 60 is 7.038 minutes, written straight after the 48 with four
  // decimals.
  EXPECT_EQ(NmeaLatitude(48.1173), "4807.0380,N");
  EXPECT_EQ(NmeaLatitude(-33.5), "3330.0000,S");
  // Longitude pads its degrees to three digits, latitude to two, so 11 becomes 011.
  EXPECT_EQ(NmeaLongitude(11.5167), "01131.0020,E");
  // With zero whole degrees the sign survives only in the letter; taking it from the truncated
  // degrees would give E.
  EXPECT_EQ(NmeaLongitude(-0.25), "00015.0000,W");
  // 0.999999999 of a degree is 59.99999994 minutes, which rounds to 60.0000 at four decimals, so
  // the rounding has to carry into the degrees.
  EXPECT_EQ(NmeaLongitude(179.999999999), "18000.0000,E") << "minutes never read 60";
}

TEST(SimGarmin, FramesAgreeWithTheLinksFraming) {
  // The fixed seed repeats the same packets in each run, so the round number printed on a failure
  // is enough to find the packet again.
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    uint8_t id = static_cast<uint8_t>(random());
    // Lengths run from 0, an empty packet, to 255, the most a one-byte size can state.
    std::vector<uint8_t> data(random() % 256);
    // Garmin framing doubles a byte of 16 inside a packet. Forcing a quarter of the bytes to 16
    // makes runs of them common; plain random bytes would hold one in 256.
    for (uint8_t& b : data) b = random() % 4 == 0 ? 16 : static_cast<uint8_t>(random());
    ASSERT_EQ(GarminFrame(id, data), FrameGarminPacket(id, data)) << round;
  }
}

TEST(SimMotion, CirclesItsCentreAtItsRadius) {
  Options o;
  o.circleCentre = GeoPoint{48.0, 11.0};
  o.circleRadius = 500;
  o.speed = 20;
  for (double t : {0.0, 10.0, 33.3, 100.0}) {
    // Starts outside the valid range, so a PositionAt that leaves the course unwritten fails the
    // check for at least 0.
    double course = -1;
    GeoPoint p = PositionAt(o, t, &course);
    // 111194.9 m is one degree on a sphere of radius 6371 km. A degree of longitude shrinks by the
    // cosine of the latitude, to about 74.4 km here. Treating the circle as flat is accurate
    // enough at 500 m.
    double north = (p.latitude - 48.0) * 111194.9;
    double east = (p.longitude - 11.0) * 111194.9 * std::cos(48.0 * M_PI / 180);
    EXPECT_NEAR(std::hypot(north, east), 500, 0.5) << t;
    EXPECT_GE(course, 0);
    EXPECT_LT(course, 360);
  }
  double course = 0;
  GeoPoint start = PositionAt(o, 0, &course);
  // North of the centre and heading east means that the circle is run clockwise.
  EXPECT_GT(start.latitude, 48.0);  // north of the centre, heading east
  EXPECT_NEAR(course, 90, 1e-9);
}

TEST(SimMotion, FollowsItsRouteAndComesBack) {
  Options o;
  o.route = {{0.0, 0.0}, {0.0, 0.01}};  // about 1112 m east along the equator
  o.speed = 10;                         // knots
  double metresPerSecond = 10 * 1852.0 / 3600.0;
  double leg = 1111.95;
  double course = -1;
  GeoPoint p = PositionAt(o, 0, &course);
  EXPECT_NEAR(p.longitude, 0.0, 1e-9);
  EXPECT_NEAR(course, 90, 1e-6);
  // 10 knots is 5.144 m/s, so half the leg, 556 m, takes about 108 s.
  p = PositionAt(o, leg / 2 / metresPerSecond, &course);
  EXPECT_NEAR(p.longitude, 0.005, 1e-5);
  // 1668 m travelled is the whole leg and 556 m back from its eastern end. The longitude equals
  // that of the outward half-way point, so only the course of 270 tells the two apart.
  p = PositionAt(o, leg * 1.5 / metresPerSecond, &course);  // half-way back
  EXPECT_NEAR(p.longitude, 0.005, 1e-5);
  EXPECT_NEAR(course, 270, 1e-6);
}

// Fixes moved by the displacement the position noise uses land where the direct formula
// puts them: 30 m north and 40 m east are 50 m away on bearing 53.13 degrees.
TEST(SimPositionNoise, DisplacementIsInMetresOnTheEllipsoid) {
  const GeoPoint from{48.1173, 11.5167};
  // The arguments are metres north, then metres east; swapped, the bearing would come out near
  // 36.87.
  const GeoPoint to = Displaced(from, 30.0, 40.0);
  double distance = 0.0;
  float bearing = 0.0f;
  GeodesicInverse(distance, bearing, static_cast<float>(from.latitude),
                  static_cast<float>(from.longitude), static_cast<float>(to.latitude),
                  static_cast<float>(to.longitude));
  EXPECT_NEAR(distance, 50.0, 0.5);  // float degrees: some tenths of a metre
  // Half a degree at 50 m is about 0.4 m sideways, in keeping with the slack allowed for the
  // distance.
  EXPECT_NEAR(bearing, 53.13, 0.5);
}

struct ArgsCase {
  std::vector<const char*> args;
  bool ok;
};

TEST(SimArguments, AreCheckedAndDocumented) {
  // Each case is the arguments without the program's name, and whether they must be accepted.
  // "nan" has its own case because every ordered comparison with it is false: a test for less than
  // zero alone would let it through.
  const ArgsCase cases[] = {
      {{"--protocol", "garmin", "--refuse", "2", "--silent-after", "5"}, true},
      {{"--route", "48.1,11.5;48.2,11.6", "--speed", "30", "--talker", "GN"}, true},
      {{"--circle", "48,11,250", "--sentences", "rmc,gll", "--rate", "5"}, true},
      {{"--protocol", "serial"}, false},
      {{"--rate", "0"}, false},
      {{"--talker", "G"}, false},
      {{"--route", "48.1"}, false},
      {{"--circle", "48,11,-1"}, false},
      {{"--sentences", "gsv"}, false},
      {{"--order", "gga,rmc,gsa,gsv", "--burst", "--rate", "10"}, true},
      {{"--order", "rmc,vtg"}, false},
      {{"--order", ","}, false},
      {{"--baud", "1234"}, false},
      {{"--refuse"}, false},
      {{"--nonsense", "1"}, false},
      {{"--nonsense"}, false},
      {{"--position-noise", "5", "--seed", "28"}, true},
      {{"--position-noise", "-1"}, false},
      {{"--position-noise", "nan"}, false},
  };
  for (const ArgsCase& c : cases) {
    std::vector<const char*> argv = {"vellomap-sim"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    // Starts true so that the check below proves ParseArguments clears it, on rejected arguments
    // as well.
    bool help = true;
    EXPECT_EQ(ParseArguments(static_cast<int>(argv.size()), argv.data(), o, error, help), c.ok)
        << c.args[0] << ": " << error;
    EXPECT_FALSE(help);
    // The error text and the result must agree: a refusal always gives a reason, and a success
    // leaves none.
    EXPECT_EQ(error.empty(), c.ok);
    // Covers the option with and without a value: an unknown name is reported as such, not as a
    // missing value.
    if (std::string(c.args[0]) == "--nonsense") {
      EXPECT_EQ(error, "unknown option --nonsense");
    }
  }
  Options o;
  std::string error;
  bool help = false;
  const char* argv[] = {"vellomap-sim", "--protocol", "tripmate", "--silent-after", "3"};
  ASSERT_TRUE(ParseArguments(5, argv, o, error, help));
  EXPECT_EQ(o.protocol, Protocol::Tripmate);
  EXPECT_EQ(o.silentAfter, 3);
  const char* burstArgs[] = {"vellomap-sim", "--order", "gsv,rmc,gga", "--burst"};
  Options burst;
  ASSERT_TRUE(ParseArguments(4, burstArgs, burst, error, help));
  EXPECT_EQ(burst.order, (std::vector<std::string>{"gsv", "rmc", "gga"}));
  EXPECT_TRUE(burst.burst);
  // The list given to --order also sets these flags, so gll, which is not in it, must be off.
  EXPECT_TRUE(burst.rmc && burst.gga && !burst.gll) << "the kinds with a position, as listed";
  const char* helpArgs[] = {"vellomap-sim", "--help"};
  // Help returns false like a mistake does, and its text arrives in `error`; a caller tells the
  // two apart by `help`.
  EXPECT_FALSE(ParseArguments(2, helpArgs, o, error, help));
  EXPECT_TRUE(help);
  for (const char* option :
       {"--device", "--protocol", "--route", "--circle", "--talker", "--sentences", "--rate",
        "--replay", "--refuse", "--silent-after", "--order", "--burst"})
    EXPECT_NE(error.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace vm::sim
