#include "maps/calibration_dialogs.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cooperation.h"
#include "platform/threads.h"
#include "core/text_helpers.h"
#include "core/file_pickers.h"
#include "maps/calibration_report.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/typed_degrees.h"
#include "core/dialog_helpers.h"
#include "core/menus.h"
#include "core/state.h"

namespace vm {

namespace {

// Units of a field read back from a dialog: at most 99 characters and the terminator, as the
// text fields of a map definition hold.
constexpr int FIELD_UNITS = static_cast<int>(PATH_UNITS);

// The dialogs' captions, which their refusals of a typed coordinate carry.
constexpr const WChar* CALIBRATION_CAPTION = u"Calibration";
constexpr const WChar* MANUAL_CALIBRATION_CAPTION = u"Manual Calibration";

void SetDecimal(DialogHandle dialog, int id, int32_t value) {
  ui().SetItemText(dialog, id, Utf8ToWide(std::to_string(value)).c_str());
}

// The hemisphere lists, unsorted: "E", "W" for a longitude, "N", "S" for a latitude.
enum class Axis { Longitude, Latitude };

void FillHemispheres(DialogHandle dialog, int list, Axis axis, int selection) {
  if (axis == Axis::Longitude) {
    FillCombo(dialog, list, {u"E", u"W"}, selection);
  } else {
    FillCombo(dialog, list, {u"N", u"S"}, selection);
  }
}

void ShowDegrees(DialogHandle dialog, float value, Axis axis, int hemisphereList,
                 int degreesField, int minutesField) {
  const DegreeFields fields = DegreesToFields(value);
  FillHemispheres(dialog, hemisphereList, axis, fields.hemisphere);
  ui().SetItemText(dialog, degreesField, fields.degrees);
  ui().SetItemText(dialog, minutesField, fields.minutes);
}

// One coordinate as typed, into `value`. False, and the message that names the field shown
// (`field` as the dialog labels it, `caption` the dialog's), when the fields hold no
// coordinate of the axis.
bool ReadDegrees(DialogHandle dialog, int hemisphereList, int degreesField, int minutesField,
                 DegreeAxis axis, std::u16string_view field, const WChar* caption,
                 float& value) {
  WChar degrees[FIELD_UNITS] = {};
  WChar minutes[FIELD_UNITS] = {};
  ui().GetItemText(dialog, degreesField, degrees, FIELD_UNITS);
  ui().GetItemText(dialog, minutesField, minutes, FIELD_UNITS);
  const TypedDegrees typed =
      ParseTypedDegrees(degrees, minutes, ui().ComboGetSelection(dialog, hemisphereList), axis);
  if (typed.problem != DegreeProblem::None) {
    const std::u16string text = DegreeProblemText(typed.problem, field, degrees, minutes, axis);
    ui().MessageBox(text.c_str(), caption, MB_OK | MB_ICONERROR);
    return false;
  }
  value = typed.value;
  return true;
}

// Units a path field is read back with: far more than a definition holds, so that a path too
// long for it is seen and refused instead of being cut.
constexpr int TYPED_PATH_UNITS = 4096;

// Reads a path field into `path` (PATH_UNITS units). False, and the path too long box shown,
// when the field holds more than PATH_UNITS - 1 characters.
bool ReadPathField(DialogHandle dialog, int field, WChar* path) {
  std::vector<WChar> typed(TYPED_PATH_UNITS, 0);
  const int length = ui().GetItemText(dialog, field, typed.data(), TYPED_PATH_UNITS);
  if (length > static_cast<int>(PATH_UNITS) - 1) {
    ui().MessageBox(TYPED_PATH_TOO_LONG, PATH_TOO_LONG_CAPTION, MB_OK | MB_ICONERROR);
    return false;
  }
  WideCopy(path, PATH_UNITS, typed.data());
  return true;
}

int32_t ReadInteger(DialogHandle dialog, int field) {
  WChar text[FIELD_UNITS] = {};
  ui().GetItemText(dialog, field, text, FIELD_UNITS);
  return ParseIntegerText(text);
}

// A calibration the transform cannot place positions from: two reference points at the same
// picture pixel or at the same position. Returns the warning to give, or an empty text.
std::u16string CoincidenceWarning(const MapCalibration& c) {
  constexpr int PAIRS[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pair : PAIRS) {
    const int a = pair[0], b = pair[1];
    const char* format = nullptr;
    if (c.pixelX[a] == c.pixelX[b] && c.pixelY[a] == c.pixelY[b]) {
      format = SAME_PIXEL_WARNING;
    } else if (c.longitude[a] == c.longitude[b] && c.latitude[a] == c.latitude[b]) {
      format = SAME_POSITION_WARNING;
    }
    if (format != nullptr) {
      char text[200];
      std::snprintf(text, sizeof text, format, a + 1, b + 1);
      return Utf8ToWide(text);
    }
  }
  return {};
}

void InitCalibrationDialog(DialogHandle dialog) {
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    if (view) PrepareMapDefinition(view);
  }
  const MapDefinition d = CurrentDefinition();
  ui().SetItemText(dialog, IDC_CALIBRATION_MAP_PATH, d.mapFilePath);
  ui().SetItemText(dialog, IDC_CALIBRATION_BITMAP_PATH, d.bitmapPath);
  for (int k = 0; k < 3; ++k) {
    const CalibrationPointControls& point = CALIBRATION_POINT_CONTROLS[k];
    SetDecimal(dialog, point.pixelX, d.calibration.pixelX[k]);
    SetDecimal(dialog, point.pixelY, d.calibration.pixelY[k]);
    ShowDegrees(dialog, d.calibration.longitude[k], Axis::Longitude, point.longitudeHemisphere,
                point.longitudeDegrees, point.longitudeMinutes);
    ShowDegrees(dialog, d.calibration.latitude[k], Axis::Latitude, point.latitudeHemisphere,
                point.latitudeDegrees, point.latitudeMinutes);
  }
}

// "&Ok": the definition as typed, written to the "Map :" path and made current. Stays open
// when that path is empty, when either path is too long for a definition (refused with a
// message, never cut), or when the user goes back to mend coincident reference points.
void AcceptCalibrationDialog(DialogHandle dialog) {
  MapDefinition scratch;
  if (!ReadPathField(dialog, IDC_CALIBRATION_MAP_PATH, scratch.mapFilePath) ||
      !ReadPathField(dialog, IDC_CALIBRATION_BITMAP_PATH, scratch.bitmapPath))
    return;
  for (int k = 0; k < 3; ++k) {
    const CalibrationPointControls& point = CALIBRATION_POINT_CONTROLS[k];
    scratch.calibration.pixelX[k] = ReadInteger(dialog, point.pixelX);
    scratch.calibration.pixelY[k] = ReadInteger(dialog, point.pixelY);
    const std::u16string name = u"Point " + Utf8ToWide(std::to_string(k + 1));
    if (!ReadDegrees(dialog, point.longitudeHemisphere, point.longitudeDegrees,
                     point.longitudeMinutes, DegreeAxis::Longitude, name + u" Lon.",
                     CALIBRATION_CAPTION, scratch.calibration.longitude[k]) ||
        !ReadDegrees(dialog, point.latitudeHemisphere, point.latitudeDegrees,
                     point.latitudeMinutes, DegreeAxis::Latitude, name + u" Lat.",
                     CALIBRATION_CAPTION, scratch.calibration.latitude[k]))
      return;  // the dialog stays open for the field to be mended
  }
  const PixelSize picture = OpenPictureSize();  // from the open picture's header
  scratch.bitmapWidth = picture.width;
  scratch.bitmapHeight = picture.height;
  if (scratch.mapFilePath[0] == 0) return;

  const std::u16string warning = CoincidenceWarning(scratch.calibration);
  if (!warning.empty() &&
      ui().MessageBox(warning.c_str(), COINCIDENCE_CAPTION, MB_OKCANCEL | MB_ICONWARNING) !=
          IDOK) {
    return;
  }

  WriteMapDefinition(scratch);
  // A map change: the definition replaced and every overlay placed on the new calibration
  // under one hold of the view (the worker converts only while it owns the view).
  {
    const ViewHold view = TakeView(ViewOwner::UserCommand);
    if (view) {
      // The file just written is the current map's definition from now on.
      CopyWideString(g.currentMapFilePath, scratch.mapFilePath);
      ReplaceCalibration(view, scratch, true);
    }
  }
  ui().EndDialog(dialog, IDOK);
}

void InitManualCalibrationDialog(DialogHandle dialog) {
  FillHemispheres(dialog, IDC_MANUAL_LON_HEMISPHERE, Axis::Longitude, HEMISPHERE_POSITIVE);
  FillHemispheres(dialog, IDC_MANUAL_LAT_HEMISPHERE, Axis::Latitude, HEMISPHERE_POSITIVE);
  SetDecimal(dialog, IDC_MANUAL_X, g.calibrationTapPixel.x.load());
  SetDecimal(dialog, IDC_MANUAL_Y, g.calibrationTapPixel.y.load());
  g.calibrationCancelled = 0;
}

}  // namespace

float FieldsToDegrees(const WChar* degreesText, const WChar* minutesText, int hemisphereIndex) {
  const WChar* degrees = degreesText[0] == 0 ? u"0" : degreesText;
  const WChar* minutes = minutesText[0] == 0 ? u"0" : minutesText;
  const int32_t d = ParseIntegerText(degrees);
  const float m = ParseDecimalText(minutes);
  // Minutes in degrees as the receiver's coordinates are converted: the hundredths rounded to
  // float, then times 100/60 in double. The hundredths are formed from the double 0.01 (the
  // float 0.01 lies below it), so that whole minutes come out exact: 30 minutes are 0.5.
  const float hundredths = static_cast<float>(static_cast<double>(m) * 0.01);
  const float f = static_cast<float>(static_cast<double>(hundredths) * 1.6666666666666667);
  const float sign = hemisphereIndex == HEMISPHERE_NEGATIVE ? -1.0f : 1.0f;
  return (static_cast<float>(d) + f) * sign;
}

DegreeFields DegreesToFields(float value) {
  DegreeFields fields{};
  const float magnitude = std::fabs(value);
  const int32_t whole = TruncateToInt32(magnitude);
  WideCopy(fields.degrees, std::size(fields.degrees), Utf8ToWide(std::to_string(whole)));
  FormatFiveDecimals(fields.minutes, (magnitude - static_cast<float>(whole)) * 60.0f);
  fields.hemisphere = value < 0 ? HEMISPHERE_NEGATIVE : HEMISPHERE_POSITIVE;
  return fields;
}

bool CalibrationDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    InitCalibrationDialog(dialog);
    return true;
  }
  switch (commandId) {
    case IDC_CALIBRATION_OK:
      AcceptCalibrationDialog(dialog);
      return true;
    case IDC_CALIBRATION_CLOSE:
    case IDCANCEL:
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

bool ManualCalibrationDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    InitManualCalibrationDialog(dialog);
    return true;
  }
  switch (commandId) {
    case IDC_MANUAL_OK: {
      float longitude = 0.0f, latitude = 0.0f;
      if (!ReadDegrees(dialog, IDC_MANUAL_LON_HEMISPHERE, IDC_MANUAL_LON_DEGREES,
                       IDC_MANUAL_LON_MINUTES, DegreeAxis::Longitude, u"Lon.",
                       MANUAL_CALIBRATION_CAPTION, longitude) ||
          !ReadDegrees(dialog, IDC_MANUAL_LAT_HEMISPHERE, IDC_MANUAL_LAT_DEGREES,
                       IDC_MANUAL_LAT_MINUTES, DegreeAxis::Latitude, u"Lat.",
                       MANUAL_CALIBRATION_CAPTION, latitude))
        return true;  // the dialog stays open for the field to be mended
      g.manualLongitude = longitude;
      g.manualLatitude = latitude;
      ui().EndDialog(dialog, IDOK);
      return true;
    }
    case IDC_MANUAL_CLOSE:
      g.manualLongitude = 0.0f;
      g.manualLatitude = 0.0f;
      g.calibrationCancelled = 1;
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      // Every other command, the system's cancel included, leaves the dialog open: the tapped
      // point is given a position or explicitly abandoned with "&Close".
      return true;
  }
}

int ShowCalibrationDialog() { return ui().DialogBox(DIALOG_CALIBRATION, &CalibrationDialogProc); }

int ShowManualCalibrationDialog() {
  return ui().DialogBox(DIALOG_MANUAL_CALIBRATION, &ManualCalibrationDialogProc);
}

void CalibrateInfoCommand() {
  if (g.mapLoaded.load() != 1) return;
  bool calibrated = false;
  CalibrationQuality quality;
  {
    // A waiting pick mode ends; the best-map switch is held off while the dialog is open, and
    // the view stays free.
    EndPickMode();
    const MapCheckHeldOff heldOff;
    ShowCalibrationDialog();
    // How good the calibration now in force is, whether the dialog changed it or not:
    // measured while the best-map check is still held off, so that no switch replaces it.
    calibrated = g.mapCalibrated.load() == 1;
    if (calibrated) quality = CurrentCalibrationQuality();
  }
  // The dialog covered the map, and the reference points may have moved.
  ui().InvalidateWindow();
  if (calibrated) ShowCalibrationFigures(quality);
}

void ShowPointCommand() {
  if (g.mapCalibrated.load() == 1) {
    g.showCalibrationPoints = g.showCalibrationPoints.load() == 0 ? 1 : 0;
    ui().InvalidateWindow();  // the marks appear or go at once
  }
  UpdateMapMenus();
}

// ---- "Gps Calibrate" from averaged fixes ----

namespace {

// The parser's "no fix yet" marker, -400 degrees: anything at or below -200 is none.
constexpr float NO_FIX_BELOW = -200.0f;
// How often the collection looks for a new fix, milliseconds.
constexpr uint32_t FIX_POLL_MS = 20;
// A fix at the position of the one before within this time is another sentence of the same
// fix; a receiver standing still repeats its position only once a second.
constexpr auto SAME_FIX_WITHIN = std::chrono::milliseconds(500);

// The means TakeAveragedGpsPosition took, by point; user-interface thread.
struct AveragedPoint {
  bool taken = false;
  FixAverage average;
};
AveragedPoint averagedPoints[3];

}  // namespace

namespace {

void ShowFixes(const FixAverage& a, int percent, ProgressReport& report) {
  char text[64];
  std::snprintf(text, sizeof text, "Fixes: %d   spread: %.1f m (95 %%)", static_cast<int>(a.count),
                a.spread95);
  const std::u16string wide = Utf8ToWide(text);
  report.Show(wide.c_str(), percent);
}

}  // namespace

FixAverage CollectFixes(int32_t seconds, ProgressReport& report) {
  FixAverager averager;
  ShowFixes(averager.Result(), 0, report);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::duration span = std::chrono::seconds(seconds);
  uint32_t published = g.gpsFix.published.load();
  Clock::time_point lastAt{};
  float lastLatitude = NAN;
  float lastLongitude = NAN;
  for (;;) {
    const Clock::duration gone = Clock::now() - start;
    if (gone >= span || report.Cancelled()) break;
    const uint32_t now = g.gpsFix.published.load();
    if (now != published) {
      published = now;
      const float latitude = g.gpsFix.latitude.load();
      const float longitude = g.gpsFix.longitude.load();
      const bool repeat = latitude == lastLatitude && longitude == lastLongitude &&
                          Clock::now() - lastAt < SAME_FIX_WITHIN;
      if (latitude > NO_FIX_BELOW && !repeat) {
        averager.Add(latitude, longitude);
        lastLatitude = latitude;
        lastLongitude = longitude;
        lastAt = Clock::now();
        ShowFixes(averager.Result(), static_cast<int>(100 * gone / span), report);
      }
    }
    Sleep(FIX_POLL_MS);
  }
  return averager.Result();
}

AveragedFix TakeAveragedGpsPosition(int point, int32_t seconds, float& longitude,
                                    float& latitude) {
  FixAverage average;
  const bool finished = ui().RunWithProgress(
      u"Gps Calibrate", [&](ProgressReport& report) { average = CollectFixes(seconds, report); });
  if (!finished) return AveragedFix::Cancelled;
  if (average.count == 0) return AveragedFix::NoFix;
  longitude = average.longitude;
  latitude = average.latitude;
  if (point >= 1 && point <= 3) averagedPoints[point - 1] = AveragedPoint{true, average};
  return AveragedFix::Taken;
}

std::u16string ReferenceUncertaintyText(const MapCalibration& calibration) {
  std::u16string text;
  for (int k = 0; k < 3; ++k) {
    const AveragedPoint& p = averagedPoints[k];
    if (!p.taken || calibration.latitude[k] != p.average.latitude ||
        calibration.longitude[k] != p.average.longitude) {
      continue;
    }
    char line[96];
    std::snprintf(line, sizeof line, REFERENCE_UNCERTAINTY_LINE, k + 1,
                  static_cast<int>(p.average.count), p.average.spread95);
    if (!text.empty()) text += u"\n";
    text += Utf8ToWide(line);
  }
  return text;
}

}  // namespace vm
