// How good a calibration is: the figures shown after the third reference point and in
// "Calibrate Info", and the check against a fourth known point ("Check calibration...").
// Everything here runs on the user-interface thread.
#pragma once

#include <string>

#include "core/records.h"
#include "geo/calibration_quality.h"
#include "platform/ui.h"

namespace vm {

// The texts of the figures, in one place. Formats are printf formats in UTF-8.
inline constexpr const WChar* CALIBRATION_REPORT_CAPTION = u"Calibration";
inline constexpr const char* SCALE_LINE = "Scale: %.2f m/pixel across, %.2f m/pixel down";
inline constexpr const char* ROTATION_LINE = "Rotation: %.1f\xC2\xB0 (north clockwise from up)";
inline constexpr const char* SPAN_LINE = "Reference points span %d %% of the picture";
inline constexpr const char* IN_A_LINE_WARNING =
    "Points nearly in a line: errors are multiplied by %d";
inline constexpr const char* ON_ONE_LINE_WARNING =
    "Points on one line: positions cannot be placed reliably";
inline constexpr const char* CLOSE_TOGETHER_WARNING =
    "Points close together: errors are multiplied by %d";
inline constexpr const char* DISTORTED_WARNING =
    "Scales across and down disagree: check the points' positions";
inline constexpr const char* COINCIDENT_LINE =
    "Reference points %d and %d coincide: no position can be placed";
inline constexpr const char* RESIDUAL_LINE = "Check point: %.1f m, %.1f pixels off";

// The lines of the figures (separated by "\n", no final one).
std::u16string CalibrationFiguresText(const CalibrationQuality& quality);
// The residual line of a fourth point.
std::u16string CheckPointText(const CheckPointResidual& residual);

// The figures of the current map's calibration on the open picture. The caller keeps the
// calibration from being replaced meanwhile (it holds the view lock, or the best-map check is
// held off).
CalibrationQuality CurrentCalibrationQuality();
// The figures in a message box titled "Calibration" (information icon, or the warning icon
// when a warning is given).
void ShowCalibrationFigures(const CalibrationQuality& quality);

// The reference point number that the mark of "Check calibration..." shows: a fourth point.
inline constexpr int CHECK_POINT_NUMBER = 4;

// "Check calibration...": on a calibrated map, takes the view lock and waits for a tap
// (checkingCalibration). Nothing when the map is not calibrated or the view stays busy.
void CheckCalibrationCommand();

// The release that completes "Check calibration...": the "Manual Calibration" dialog for the
// known position of the tapped picture pixel, then the residual and the figures; "&Close"
// gives nothing. The mode ends and the view lock is given back whatever happens.
void CheckCalibrationTap(PixelPoint tap);

}  // namespace vm
