// Fuzz target of the georeference readers: the bytes read as a world file and as a CSV of
// reference points, and what either gives turned into the three reference points of a picture
// of 640 by 480 (degrees only: the fuzz target never asks PROJ, whose own fuzzers cover it).
//
// Built with clang and -DVELLOMAP_FUZZ=ON it is a libFuzzer target. Otherwise it is a plain
// program that replays the files named on its command line, each cut at every length of its
// first bytes and with every byte of them replaced by each of the characters that steer the
// reading (line feed, carriage return, comma, semicolon, point, minus, 'e', 0). Run under
// AddressSanitizer and UndefinedBehaviorSanitizer, any read outside the text stops it.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "maps/georef.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

using vm::fuzz::Check;

constexpr int32_t WIDTH = 640, HEIGHT = 480;

int LineCount(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

void CheckCalibration(const vm::GeorefCalibration& result) {
  const auto corners = vm::CornerReferencePixels(WIDTH, HEIGHT);
  for (int k = 0; k < 3; ++k) {
    const float lat = result.calibration.latitude[k], lon = result.calibration.longitude[k];
    Check(lat >= -90.0f && lat <= 90.0f, "a reference point beyond the poles");
    Check(lon >= -180.0f && lon <= 180.0f, "a reference point beyond the date line");
    Check(result.calibration.pixelX[k] == corners[k].x &&
              result.calibration.pixelY[k] == corners[k].y,
          "a reference point away from its corner");
  }
  Check(std::isfinite(result.largestError) && result.largestError >= 0,
        "no measure of the placement");
}

void CheckProblem(const vm::GeorefProblem& p, std::string_view text) {
  if (p.ok()) return;
  Check(p.line >= 0 && p.line <= LineCount(text) + 1, "a problem on a line the text lacks");
  Check(!vm::GeorefProblemText(p, {}).empty(), "a problem without a message");
}

void OneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  vm::WorldFile world;
  const vm::GeorefProblem worldProblem = vm::ParseWorldFile(text, world);
  CheckProblem(worldProblem, text);
  if (worldProblem.ok()) {
    for (double v : {world.a, world.b, world.c, world.d, world.e, world.f})
      Check(std::isfinite(v), "a world file number that is no number");
    if (vm::WorldFileLooksGeographic(world, WIDTH, HEIGHT)) {
      vm::GeorefCalibration result;
      const vm::GeorefProblem p = vm::CalibrationFromWorldFile(world, {}, WIDTH, HEIGHT, result);
      CheckProblem(p, text);
      if (p.ok()) CheckCalibration(result);
    }
  }

  std::vector<vm::GeorefPoint> points;
  const vm::GeorefProblem csvProblem = vm::ParseReferencePointsCsv(text, points);
  CheckProblem(csvProblem, text);
  Check(csvProblem.ok() == !points.empty(), "points given with a refusal, or none without");
  if (csvProblem.ok()) {
    Check(points.size() >= 3 && points.size() <= vm::GEOREF_MAX_POINTS, "a count out of range");
    int line = 0;
    for (const vm::GeorefPoint& p : points) {
      Check(p.line > line && p.line <= LineCount(text), "points out of their lines' order");
      line = p.line;
      Check(p.latitude >= -90 && p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180,
            "a point out of range taken");
    }
    vm::GeorefCalibration result;
    const vm::GeorefProblem p = vm::CalibrationFromPoints(points, WIDTH, HEIGHT, result);
    CheckProblem(p, text);
    if (p.ok()) CheckCalibration(result);
  }
}

}  // namespace

VELLOMAP_FUZZ_ENTRY_POINTS("georef_fuzz",
                           vm::fuzz::ReplayMain(argc, argv, "georef_fuzz", {}, 64, 64,
                                                {'\n', '\r', ',', ';', '.', '-', 'e', 0}, OneInput))
