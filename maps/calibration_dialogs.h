// The two calibration dialogs: "Calibration" (all three reference points and both paths of
// the current map definition typed in) and "Manual Calibration" (the position of one tapped
// point typed in), the conversion between decimal degrees and the degree, minute and
// hemisphere fields they show, and the menu commands "Calibrate Info" and "Show Point".
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "geo/calibration_record.h"
#include "geo/fix_average.h"
#include "platform/ui.h"
#include "resources/ids.h"

namespace vm {

// The controls of one reference point in the Calibration dialog (resources/ids.h).
struct CalibrationPointControls {
  int pixelX, pixelY;
  int longitudeHemisphere, longitudeDegrees, longitudeMinutes;
  int latitudeHemisphere, latitudeDegrees, latitudeMinutes;
};
inline constexpr CalibrationPointControls CALIBRATION_POINT_CONTROLS[3] = {
    {IDC_CALIBRATION_X1, IDC_CALIBRATION_Y1, IDC_CALIBRATION_LON_HEMISPHERE1,
     IDC_CALIBRATION_LON_DEGREES1, IDC_CALIBRATION_LON_MINUTES1, IDC_CALIBRATION_LAT_HEMISPHERE1,
     IDC_CALIBRATION_LAT_DEGREES1, IDC_CALIBRATION_LAT_MINUTES1},
    {IDC_CALIBRATION_X2, IDC_CALIBRATION_Y2, IDC_CALIBRATION_LON_HEMISPHERE2,
     IDC_CALIBRATION_LON_DEGREES2, IDC_CALIBRATION_LON_MINUTES2, IDC_CALIBRATION_LAT_HEMISPHERE2,
     IDC_CALIBRATION_LAT_DEGREES2, IDC_CALIBRATION_LAT_MINUTES2},
    {IDC_CALIBRATION_X3, IDC_CALIBRATION_Y3, IDC_CALIBRATION_LON_HEMISPHERE3,
     IDC_CALIBRATION_LON_DEGREES3, IDC_CALIBRATION_LON_MINUTES3, IDC_CALIBRATION_LAT_HEMISPHERE3,
     IDC_CALIBRATION_LAT_DEGREES3, IDC_CALIBRATION_LAT_MINUTES3},
};

// Hemisphere list entries: index 0 is east or north (positive), index 1 west or south.
inline constexpr int HEMISPHERE_POSITIVE = 0;
inline constexpr int HEMISPHERE_NEGATIVE = 1;

// Decimal degrees from the degree text, the minute text (decimals allowed) and the selected
// hemisphere entry: (degrees + minutes / 60) negated for index 1; any other index, no
// selection (-1) included, is positive. Empty texts count as 0.
float FieldsToDegrees(const WChar* degreesText, const WChar* minutesText, int hemisphereIndex);

// The fields that show a value in degrees: whole degrees of |value|, the remaining minutes
// with five truncated decimals, index 1 for a negative value. -0.5 gives "0", "30.00000", 1.
struct DegreeFields {
  WChar degrees[16];
  WChar minutes[24];
  int hemisphere;
};
DegreeFields DegreesToFields(float value);

// Texts of the warning given when "&Ok" of the Calibration dialog finds two reference points
// at the same picture pixel or the same position, which no position can be placed from.
// "%d" and "%d" are the numbers of the two points.
inline constexpr const char* SAME_PIXEL_WARNING =
    "Reference points must differ.\nPoints %d and %d are at the same picture pixel.\n"
    "Save anyway?";
inline constexpr const char* SAME_POSITION_WARNING =
    "Reference points must differ.\nPoints %d and %d have the same longitude and latitude.\n"
    "Save anyway?";
inline constexpr const WChar* COINCIDENCE_CAPTION = u"Calibration";

// The dialog procedures, and the openers that run each modally over the main window.
bool CalibrationDialogProc(DialogHandle dialog, DialogEvent event, int commandId);
bool ManualCalibrationDialogProc(DialogHandle dialog, DialogEvent event, int commandId);
int ShowCalibrationDialog();
int ShowManualCalibrationDialog();

// ---- "Gps Calibrate" from averaged fixes ----

// The receiver's NMEA fixes over `seconds`, standing at the point: every new fix the parser
// publishes (the sentences of one fix, which repeat its position at once, count once; a
// receiver standing still repeats its position once a second and each counts), shown as
// they come through `report` ("Fixes: 27   spread: 4.3 m (95 %)", the bar the time gone).
// Ends early, with what it has, when the user cancels. Runs on a thread of its own.
FixAverage CollectFixes(int32_t seconds, ProgressReport& report);

// How an averaged position came out.
enum class AveragedFix { Taken, NoFix, Cancelled };

// The mean of the fixes over `seconds` under a progress box titled "Gps Calibrate", for
// reference point `point` (1 to 3): Taken with the mean, NoFix when no fix came, Cancelled
// when the user cancelled. The count and the spread are kept for the figures of the
// calibration (ReferenceUncertaintyText). User-interface thread.
AveragedFix TakeAveragedGpsPosition(int point, int32_t seconds, float& longitude, float& latitude);

// The lines the calibration figures add for reference points whose position is a mean that
// TakeAveragedGpsPosition took ("Point 2: mean of 58 fixes, 4.3 m (95 %)"), those whose
// stored position is still that mean; empty when there is none.
inline constexpr const char* REFERENCE_UNCERTAINTY_LINE =
    "Point %d: mean of %d fixes, %.1f m (95 %%)";
std::u16string ReferenceUncertaintyText(const MapCalibration& calibration);

// Menu commands. "Calibrate Info": the Calibration dialog while a picture is open, with the
// best-map check held off. "Show Point": on a calibrated map the reference points are shown
// or hidden; the map menus are refreshed in any case.
void CalibrateInfoCommand();
void ShowPointCommand();

}  // namespace vm
