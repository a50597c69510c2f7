// A real receiver's recorded output replayed through the serial link over a pseudo-terminal:
// every fix that reaches the program is one that the gpsd daemon decoded from the same log
// (its TPV reports in the .chk file), so nothing is lost into a wrong position on the way.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

#include "gps_link_fixture.h"

namespace vm {
namespace {

using test::NMEA;
using test::WaitFor;

struct Fix {
  double latitude, longitude;
};

std::vector<Fix> GpsdFixes(const std::string& chkPath) {
  std::ifstream in(chkPath);
  std::vector<Fix> fixes;
  std::string line;
  while (std::getline(in, line)) {
    // gpsd's position reports: {"class":"TPV",...,"lat":48.1,"lon":11.5,...}
    if (line.find("\"class\":\"TPV\"") == std::string::npos) continue;
    const size_t lat = line.find("\"lat\":");
    const size_t lon = line.find("\"lon\":");
    if (lat == std::string::npos || lon == std::string::npos) continue;
    fixes.push_back({std::strtod(line.c_str() + lat + 6, nullptr),
                     std::strtod(line.c_str() + lon + 6, nullptr)});
  }
  return fixes;
}

class ReceiverReplay : public test::GpsLinkTest {};

TEST_F(ReceiverReplay, EveryFixOfTheHaicomLogIsOneGpsdDecodedToo) {
  const std::string log = std::string(VELLOMAP_TEST_DATA_DIR) + "/nmea/haicom-305N.log";
  std::vector<Fix> expected = GpsdFixes(log + ".chk");
  ASSERT_GT(expected.size(), 100u);

  sim::Options o;
  o.replayFile = log;
  // Four times faster, the line too.
  o.replaySpeed = 4;
  o.baud = 19200;
  StartSimulator(o);
  UseSettings(0, NMEA, 2, 0);  // 4800 bit/s, $GPRMC
  ASSERT_EQ(GpsConnect(), 1);

  // A fix counts once it reads the same twice, 2 ms apart (the parser stores latitude and
  // longitude one after the other).
  std::vector<Fix> seen;
  Fix last{0, 0};
  auto start = std::chrono::steady_clock::now();
  while (test::SecondsSince(start) < 10.0) {  // 40 s of the log
    Fix a{g.gpsFix.latitude.load(), g.gpsFix.longitude.load()};
    Sleep(2);
    Fix b{g.gpsFix.latitude.load(), g.gpsFix.longitude.load()};
    if (a.latitude == b.latitude && a.longitude == b.longitude && a.latitude != NO_FIX &&
        (a.latitude != last.latitude || a.longitude != last.longitude)) {
      seen.push_back(a);
      last = a;
    }
  }
  GpsDisconnect();
  RecordProperty("fixes", static_cast<int>(seen.size()));

  EXPECT_GE(seen.size(), 10u) << "the log's first 40 s hold 30 valid RMC sentences";
  for (const Fix& f : seen) {
    bool known = false;
    for (const Fix& e : expected)
      known = known || (std::fabs(e.latitude - f.latitude) < 1e-4 &&
                        std::fabs(e.longitude - f.longitude) < 1e-4);
    EXPECT_TRUE(known) << f.latitude << ", " << f.longitude;
  }
}

}  // namespace
}  // namespace vm
