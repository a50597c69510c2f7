// A real receiver's recorded output replayed through the serial link over a pseudo-terminal:
// every fix that reaches the program is one that the gpsd daemon decoded from the same log
// (its TPV reports in the .chk file), so nothing is lost into a wrong position on the way.
#include <atomic>
#include <cmath>
#include <fstream>
#include <regex>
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
  std::regex tpv(R"re("class":"TPV".*"lat":(-?[0-9.]+),"lon":(-?[0-9.]+))re");
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, tpv)) fixes.push_back({std::stod(m[1]), std::stod(m[2])});
  return fixes;
}

class ReceiverReplay : public test::GpsLinkTest {};

TEST_F(ReceiverReplay, EveryFixOfTheHaicomLogIsOneGpsdDecodedToo) {
  const std::string log = std::string(VELLOMAP_SHARED_DIR) + "/testdata/nmea/haicom-305N.log";
  std::vector<Fix> expected = GpsdFixes(log + ".chk");
  ASSERT_GT(expected.size(), 100u);

  sim::Options o;
  o.replayFile = log;
  // Four times faster, the line too: each sentence still takes longer on the line than the
  // parser's 20 ms between passes, as at 4800 bit/s, so it can catch every one.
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
