#include "maps/calibration_report.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/cooperation.h"
#include "core/menus.h"
#include "core/state.h"
#include "geo/int_conversion.h"
#include "maps/calibration_dialogs.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/wide.h"

namespace vm {

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// A shown whole number: + 0.5, truncated toward zero.
int32_t Shown(double value) { return AddHalfAndTruncate(value); }

uint32_t IconFor(const CalibrationQuality& q) {
  return !q.usable || q.warning != CalibrationWarning::None ? MB_ICONWARNING : MB_ICONINFORMATION;
}

void ShowReport(const std::u16string& text, uint32_t icon) {
  ui().MessageBox(text.c_str(), CALIBRATION_REPORT_CAPTION, MB_OK | icon);
}

// The check mode is over: its flag, the view given back, the view without the mark, and the
// menus.
void EndCheckMode() {
  EndPickMode();
  RenderMapView();
  UpdateMapMenus();
}

}  // namespace

std::u16string CalibrationFiguresText(const CalibrationQuality& q) {
  if (!q.usable) return Utf8ToWide(Format(COINCIDENT_LINE, q.coincident[0], q.coincident[1]));
  const bool onOneLine = !std::isfinite(q.errorFactor);
  std::string text = Format(SCALE_LINE, q.metresPerPixelAcross, q.metresPerPixelDown);
  // Points on one line give no direction across it, hence no rotation.
  if (!onOneLine) {
    // Shown to a tenth of a degree, never as "-0.0".
    double rotation = std::round(q.rotation * 10.0) / 10.0;
    if (rotation == 0.0) rotation = 0.0;
    text += "\n" + Format(ROTATION_LINE, rotation);
  }
  text += "\n" + Format(SPAN_LINE, Shown(q.spanShare * 100.0));
  switch (q.warning) {
    case CalibrationWarning::None:
      break;
    case CalibrationWarning::NearlyInALine:
      text += "\n" + (onOneLine ? std::string(ON_ONE_LINE_WARNING)
                                : Format(IN_A_LINE_WARNING, Shown(q.errorFactor)));
      break;
    case CalibrationWarning::CloseTogether:
      text += "\n" + Format(CLOSE_TOGETHER_WARNING, Shown(q.errorFactor));
      break;
    case CalibrationWarning::Distorted:
      text += "\n" + std::string(DISTORTED_WARNING);
      break;
  }
  return Utf8ToWide(text);
}

std::u16string CheckPointText(const CheckPointResidual& residual) {
  return Utf8ToWide(Format(RESIDUAL_LINE, residual.metres, residual.pixels));
}

CalibrationQuality CurrentCalibrationQuality() {
  const PixelSize picture = OpenPictureSize();
  return AssessCalibration(CurrentCalibration(), picture.width, picture.height);
}

void ShowCalibrationFigures(const CalibrationQuality& quality) {
  std::u16string text = CalibrationFiguresText(quality);
  // The reference points' own uncertainty, where their positions are means of fixes.
  const std::u16string uncertainty = ReferenceUncertaintyText(g.mapDefinition.calibration);
  if (!uncertainty.empty()) text += u"\n" + uncertainty;
  ShowReport(text, IconFor(quality));
}

void CheckCalibrationCommand() {
  if (g.mapLoaded.load() != 1 || g.mapCalibrated.load() != 1) return;
  // A check already waiting holds the view itself: it goes on waiting for its tap.
  if (g.checkingCalibration.load() == 1) return;
  if (!BeginPickMode()) return;
  g.checkingCalibration.store(1);
}

void CheckCalibrationTap(PixelPoint tap) {
  bool known = false;
  MapCalibration calibration;
  PixelSize picture;
  float longitude = 0.0f, latitude = 0.0f;
  // The mode holds the view lock until here, so no map switch changes the calibration
  // between the tap and the figures.
  if (g.mapLoaded.load() == 1 && g.mapCalibrated.load() == 1) {
    g.calibrationTapPixel.x.store(tap.x);
    g.calibrationTapPixel.y.store(tap.y);
    const int result = ShowManualCalibrationDialog();
    if (result == IDOK && g.calibrationCancelled.load() == 0) {
      known = true;
      longitude = g.manualLongitude.load();
      latitude = g.manualLatitude.load();
      calibration = CurrentCalibration();
      picture = OpenPictureSize();
    }
  }
  EndCheckMode();
  if (!known) return;
  const CalibrationQuality q = AssessCalibration(calibration, picture.width, picture.height);
  std::u16string text;
  if (q.usable) {
    text = CheckPointText(MeasureCheckPoint(calibration, tap.x, tap.y, longitude, latitude));
    text += u"\n";
  }
  text += CalibrationFiguresText(q);
  ShowReport(text, IconFor(q));
}

}  // namespace vm
