// "Gps Calibrate" from averaged fixes, over a receiver simulated on a pseudo-terminal whose
// fixes carry errors of a known spread: the stored mean within the error a mean of that many
// fixes can have, the spread shown within 20 % of the true one, and the calibration figures
// stating it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/state.h"
#include "geo/fix_average.h"
#include "geo/geodesic.h"
#include "gps/serial_link.h"
#include "maps/calibration_dialogs.h"
#include "maps/calibration_report.h"
#include "tests/gps/gps_link_fixture.h"
#include "tools/sim/sim_core.h"

namespace vm {
namespace {

constexpr double SIGMA = 5.0;  // metres north and east, the simulator's error
constexpr double RATE = 20.0;  // fixes a second
constexpr int32_t SECONDS = 10;

class CalibrationAverageTest : public test::GpsLinkTest {};

TEST_F(CalibrationAverageTest, MeanAndSpreadOfNoisyFixes) {
  sim::Options options;
  options.position = {48.1173, 11.5167};
  options.positionNoise = SIGMA;
  options.seed = 28;
  options.rate = RATE;
  options.baud = 115200;
  StartSimulator(options);
  UseSettings(0, test::NMEA, 7);  // COM1:, 115200 bit/s
  ASSERT_TRUE(test::ConnectAndAwaitParser());

  float longitude = 0.0f;
  float latitude = 0.0f;
  ASSERT_EQ(TakeAveragedGpsPosition(2, SECONDS, longitude, latitude), AveragedFix::Taken);
  GpsDisconnect();

  const std::vector<HeadlessUi::ProgressRecord> boxes = hui.ProgressBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Gps Calibrate");
  ASSERT_FALSE(boxes[0].texts.empty());
  const std::u16string& last = boxes[0].texts.back();
  // The count shown: one a fix, not one a sentence (each fix sends RMC and GGA).
  const int count = std::stoi(std::string(last.begin() + 7, last.begin() + last.find(u' ', 7)));
  EXPECT_GE(count, SECONDS * RATE * 0.5);
  EXPECT_LE(count, SECONDS * RATE + 2);

  // The mean: each axis' error has the standard deviation SIGMA / sqrt(count); 4 of them,
  // with the half metre the NMEA minutes and float degrees round positions to.
  const double off = GeodesicDistance(latitude, longitude, 48.1173f, 11.5167f);
  EXPECT_LT(off, 4.0 * SIGMA / std::sqrt(count) * std::sqrt(2.0) + 0.5) << count << " fixes";

  // The spread shown, within 20 % of the true 95 % radius 2.4477 SIGMA = 12.24 m.
  const size_t at = last.find(u"spread: ");
  ASSERT_NE(at, std::u16string::npos);
  const double shown = std::stod(std::string(last.begin() + at + 8, last.end()));
  EXPECT_NEAR(shown, RADIUS_95_PER_SIGMA * SIGMA, 0.2 * RADIUS_95_PER_SIGMA * SIGMA);

  // Stored as point 2, the figures state it; another position there is no longer that mean.
  MapCalibration calibration{};
  calibration.latitude[1] = latitude;
  calibration.longitude[1] = longitude;
  char line[96];
  std::snprintf(line, sizeof line, REFERENCE_UNCERTAINTY_LINE, 2, count, shown);
  EXPECT_EQ(ReferenceUncertaintyText(calibration), Utf8ToWide(line));
  calibration.latitude[1] = latitude + 0.001f;
  EXPECT_EQ(ReferenceUncertaintyText(calibration), u"");
}

TEST_F(CalibrationAverageTest, CancelledOrWithoutFixes) {
  float longitude = 1.0f;
  float latitude = 2.0f;
  // No receiver: nothing comes within the time.
  EXPECT_EQ(TakeAveragedGpsPosition(1, 1, longitude, latitude), AveragedFix::NoFix);
  hui.QueueProgressCancel([](const std::u16string&) { return true; });
  EXPECT_EQ(TakeAveragedGpsPosition(1, 10, longitude, latitude), AveragedFix::Cancelled);
  EXPECT_EQ(longitude, 1.0f);
  EXPECT_EQ(latitude, 2.0f);
}

}  // namespace
}  // namespace vm
