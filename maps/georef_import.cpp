#include "maps/georef_import.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/cooperation.h"
#include "core/dialog_helpers.h"
#include "core/file_pickers.h"
#include "core/menus.h"
#include "core/state.h"
#include "maps/georef.h"
#include "maps/map_definition.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "maps/map_render.h"
#include "platform/files.h"
#include "resources/ids.h"

namespace vm {

namespace {

// The system of the last projected world file, kept for the session (user-interface thread
// only: the dialog and the command write and read it).
struct RememberedSystem {
  bool chosen = false;
  GeorefSystem system{GeorefSystem::Kind::Utm, 0, false, 0};
} remembered;

// What the dialog shows as the file and what "&Ok" chose (user-interface thread).
std::u16string dialogFileName;
GeorefSystem dialogChoice;

// The extensions looked for beside the picture, in this order.
constexpr const char16_t* BESIDE_EXTENSIONS[] = {u".bmpw", u".bpw", u".wld", u".csv",
                                                 u".BMPW", u".BPW", u".WLD", u".CSV"};

constexpr const WChar* SOURCE_FILTER = u"World file or CSV\0*.*\0";

void ShowProblem(const std::u16string& text) {
  if (HasUi()) ui().MessageBox(text.c_str(), GEOREF_IMPORT_CAPTION, MB_OK | MB_ICONERROR);
}

// A whole text as a decimal integer without sign; false for anything else.
bool ParseWholeNumber(const WChar* text, int& value) {
  const std::string s = WideToUtf8(text);
  const size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
  if (first == std::string::npos) return false;
  const char* begin = s.data() + first;
  const char* end = s.data() + last + 1;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && value >= 0;
}

bool IsBlank(const WChar* text) {
  for (; *text != 0; ++text)
    if (*text != u' ') return false;
  return true;
}

// The path without the extension of its last name ("\maps\city.bmp" gives "\maps\city").
std::u16string WithoutExtension(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  const size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

bool HasExtension(const std::u16string& path, std::u16string_view extension) {
  if (path.size() < extension.size()) return false;
  for (size_t i = 0; i < extension.size(); ++i) {
    char16_t c = path[path.size() - extension.size() + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != extension[i]) return false;
  }
  return true;
}

// The georeference file of the picture: one beside it, or the one the user names. Empty when
// the user cancelled the picker.
std::u16string FindSource(const std::u16string& picture) {
  const std::u16string stem = WithoutExtension(picture);
  if (!stem.empty()) {
    for (const char16_t* extension : BESIDE_EXTENSIONS) {
      const std::u16string candidate = stem + extension;
      if (StoreFileExists(candidate.c_str())) return candidate;
    }
  }
  WChar picked[PATH_UNITS] = {};
  WChar* const previousTarget = dataFileTarget;
  dataFileTarget = picked;
  PickDataFileToOpen(SOURCE_FILTER);
  dataFileTarget = previousTarget;
  return picked;
}

// The file's bytes; false with a box when it cannot be had.
bool ReadSource(const std::u16string& path, std::string& text, GeorefProblem& problem) {
  File file;
  if (!file.Open(path.c_str(), OpenMode::ReadExisting)) {
    ShowProblem(u"File does not exist !!!");
    return false;
  }
  const int64_t size = file.Size();
  if (size < 0) {
    ShowProblem(u"File read error !!!");
    return false;
  }
  if (static_cast<uint64_t>(size) > GEOREF_MAX_FILE_BYTES) {
    problem = {GeorefError::TooLarge, 0};
    return true;
  }
  text.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < text.size()) {
    const size_t got = file.Read(text.data() + done, text.size() - done);
    if (got == 0) {
      ShowProblem(u"File read error !!!");
      return false;
    }
    done += got;
  }
  return true;
}

// Where the definition goes: its own file when it has one, else beside the picture, named
// as the picture. When a file of that name is already there (a definition of some other
// picture, or one saved before and not loaded), the user chooses the file with the save
// picker as for a map calibrated by tapping, and nothing is overwritten unasked.
bool DefinitionPath(MapDefinition& d) {
  if (d.mapFilePath[0] != 0) return true;
  const std::u16string path = WithoutExtension(d.bitmapPath) + u".map";
  if (d.bitmapPath[0] == 0 || path.size() > PATH_UNITS - 1) {
    ShowProblem(TYPED_PATH_TOO_LONG);
    return false;
  }
  if (!StoreFileExists(path.c_str())) {
    WideCopy(d.mapFilePath, PATH_UNITS, path);
    return true;
  }
  PickFileToSave(u"Map file\0*.map\0");
  if (g.saveFilePath[0] == 0) return false;
  AppendExtension(g.saveFilePath, u"map");
  const WChar* name = g.saveFilePath;
  if (name[0] == name[1]) ++name;
  WideCopy(d.mapFilePath, PATH_UNITS, name);
  const size_t length = WideLength(d.mapFilePath, PATH_UNITS);
  if (length > 0 && d.mapFilePath[length - 1] == u'.') d.mapFilePath[length - 1] = 0;
  return true;
}

void InitGeoreferenceDialog(DialogHandle dialog) {
  ui().SetItemText(dialog, IDC_GEOREF_FILE, dialogFileName.c_str());
  const GeorefSystem& s = remembered.system;
  FillCombo(dialog, IDC_GEOREF_HEMISPHERE, {u"N", u"S"}, s.south ? 1 : 0);
  if (remembered.chosen && s.kind == GeorefSystem::Kind::Utm)
    ui().SetItemText(dialog, IDC_GEOREF_UTM_ZONE, Utf8ToWide(std::to_string(s.utmZone)).c_str());
  if (remembered.chosen && s.kind == GeorefSystem::Kind::Epsg)
    ui().SetItemText(dialog, IDC_GEOREF_EPSG, Utf8ToWide(std::to_string(s.epsg)).c_str());
}

// "&Ok": an EPSG code when one is typed, else the UTM zone and hemisphere. A field that is no
// such number is refused with a box and the dialog stays open.
void AcceptGeoreferenceDialog(DialogHandle dialog) {
  // Far longer than any zone or code, so that a number is never cut into another one.
  constexpr int FIELD_UNITS = 64;
  WChar zone[FIELD_UNITS] = {}, epsg[FIELD_UNITS] = {};
  ui().GetItemText(dialog, IDC_GEOREF_UTM_ZONE, zone, FIELD_UNITS);
  ui().GetItemText(dialog, IDC_GEOREF_EPSG, epsg, FIELD_UNITS);
  GeorefSystem choice;
  int value = 0;
  if (!IsBlank(epsg)) {
    // "25832" or "EPSG:25832", as PROJ and GDAL name the systems.
    const WChar* code = epsg;
    while (*code == u' ') ++code;
    if ((code[0] | 0x20) == u'e' && (code[1] | 0x20) == u'p' && (code[2] | 0x20) == u's' &&
        (code[3] | 0x20) == u'g' && code[4] == u':')
      code += 5;
    if (!ParseWholeNumber(code, value) || value < 1) {
      ui().MessageBox(u"The EPSG code must be a number", GEOREF_IMPORT_CAPTION,
                      MB_OK | MB_ICONERROR);
      return;
    }
    choice = {GeorefSystem::Kind::Epsg, 0, false, value};
  } else {
    if (!ParseWholeNumber(zone, value) || value < 1 || value > 60) {
      ui().MessageBox(u"The UTM zone must be 1 to 60, or an EPSG code given", GEOREF_IMPORT_CAPTION,
                      MB_OK | MB_ICONERROR);
      return;
    }
    const bool south = ui().ComboGetSelection(dialog, IDC_GEOREF_HEMISPHERE) == 1;
    choice = {GeorefSystem::Kind::Utm, value, south, 0};
  }
  dialogChoice = choice;
  remembered = {true, choice};
  ui().EndDialog(dialog, IDOK);
}

// The system of a world file: degrees when its corners say so, else the user's choice. False
// when the user closed the dialog.
bool ChooseSystem(const WorldFile& world, PixelSize picture, const std::u16string& source,
                  GeorefSystem& system) {
  if (WorldFileLooksGeographic(world, picture.width, picture.height)) {
    system = {};
    return true;
  }
  dialogFileName = source;
  if (ui().DialogBox(DIALOG_GEOREFERENCE, &GeoreferenceDialogProc) != IDOK) return false;
  system = dialogChoice;
  return true;
}

std::u16string SuccessText(const std::u16string& source, bool fromCsv, double largestError) {
  char text[400];
  std::snprintf(text, sizeof text,
                fromCsv ? "Map calibrated from %s\nThe file's points are placed within %.1f pixels."
                        : "Map calibrated from %s\nThe corners and the centre are placed within "
                          "%.1f pixels of the world file.",
                WideToUtf8(source).c_str(), largestError);
  return Utf8ToWide(text);
}

std::u16string WarningText(double largestError) {
  char text[200];
  std::snprintf(text, sizeof text, GEOREF_WARNING_FORMAT, largestError);
  return Utf8ToWide(text);
}

}  // namespace

bool GeoreferenceDialogProc(DialogHandle dialog, DialogEvent event, int commandId) {
  if (event == DialogEvent::Init) {
    InitGeoreferenceDialog(dialog);
    return true;
  }
  switch (commandId) {
    case IDC_GEOREF_OK:
      AcceptGeoreferenceDialog(dialog);
      return true;
    case IDC_GEOREF_CLOSE:
    case IDCANCEL:
      ui().EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

void ForgetGeoreferenceSystem() { remembered = {}; }

namespace {

// The definition the points go into, as a calibration edit starts it (PrepareMapDefinition),
// but on a copy: the current one changes only once everything has succeeded.
MapDefinition ScratchDefinition() {
  MapDefinition scratch = CurrentDefinition();
  if (g.mapCalibrated.load() != 1 && scratch.mapFilePath[0] == 0) {
    scratch.calibration = MapCalibration{};
    scratch.mapFilePath[0] = 0;
    CopyWideString(scratch.bitmapPath, g.currentBitmapPath);
    scratch.bitmapWidth = 0;
    scratch.bitmapHeight = 0;
  }
  return scratch;
}

}  // namespace

bool CalibrateOpenPicture(const GeorefCalibration& result) {
  if (g.mapLoaded.load() != 1 || !MapPictureOpen() || !HasUi()) return false;
  // A waiting pick mode ends; the best-map switch stays away while the calibration is made: it
  // would change the map under it.
  EndPickMode();
  const MapCheckHeldOff heldOff;
  MapDefinition scratch = ScratchDefinition();
  const PixelSize picture = OpenPictureSize();
  // A source the three points cannot stand for (a CSV with a point typed wrong, a picture
  // too large for the picture plane) is calibrated only when the user wants it so.
  if (result.largestError > GEOREF_WARN_PIXELS &&
      ui().MessageBox(WarningText(result.largestError).c_str(), GEOREF_IMPORT_CAPTION,
                      MB_OKCANCEL | MB_ICONWARNING) != IDOK)
    return false;
  if (!DefinitionPath(scratch)) return false;
  scratch.calibration = result.calibration;
  scratch.bitmapWidth = picture.width;
  scratch.bitmapHeight = picture.height;

  {
    // A map change, as every change of the calibration is: no render or pick mode places
    // anything with a calibration half replaced. Held for 8 seconds: nothing happens.
    ViewHold view = TakeViewForCommand();
    if (!view) return false;
    uint8_t bytes[MAP_DEFINITION_SIZE];
    EncodeMapDefinition(scratch, bytes);
    // Written before anything else changes, and whole: a write that fails leaves the old file
    // and the current map as they were.
    if (!ReplaceStoreFile(scratch.mapFilePath, bytes, sizeof bytes)) {
      view.GiveBack();
      ui().MessageBox(u"Write error !!!", u"Map Error", MB_OK);
      return false;
    }
    ReplaceCalibration(view, scratch, true);
    RenderMapView();
  }
  UpdateMapMenus();
  UpdateGpsMenu();
  return true;
}

void ImportGeoreferenceCommand() {
  if (g.mapLoaded.load() != 1 || !MapPictureOpen() || !HasUi()) return;
  EndPickMode();
  const MapCheckHeldOff heldOff;
  const MapDefinition scratch = ScratchDefinition();
  const PixelSize picture = OpenPictureSize();

  const std::u16string source = FindSource(scratch.bitmapPath);
  if (source.empty()) return;
  std::string text;
  GeorefProblem problem;
  if (!ReadSource(source, text, problem)) return;

  GeorefSystem system;
  GeorefCalibration result;
  const bool fromCsv = HasExtension(source, u".csv") || HasExtension(source, u".txt");
  if (problem.ok() && fromCsv) {
    std::vector<GeorefPoint> points;
    problem = ParseReferencePointsCsv(text, points);
    if (problem.ok())
      problem = CalibrationFromPoints(points, picture.width, picture.height, result);
  } else if (problem.ok()) {
    WorldFile world;
    problem = ParseWorldFile(text, world);
    if (problem.ok()) {
      if (!ChooseSystem(world, picture, source, system)) return;
      BeginWaitCursor();
      problem = CalibrationFromWorldFile(world, system, picture.width, picture.height, result);
      EndWaitCursor();
    }
  }
  if (!problem.ok()) {
    ShowProblem(GeorefProblemText(problem, system));
    return;
  }
  if (!CalibrateOpenPicture(result)) return;
  ui().MessageBox(SuccessText(source, fromCsv, result.largestError).c_str(), GEOREF_IMPORT_CAPTION,
                  MB_OK | MB_ICONINFORMATION);
}

}  // namespace vm
