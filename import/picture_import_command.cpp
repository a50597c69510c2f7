/*
 * Connects the picture import to the window's way of opening pictures through two hooks.
 * OfferConversion replaces a foreign picture's path with that of its new BMP, and
 * ApplyGeoreference calibrates the opened BMP from the original source, which convertedSource
 * carries between them. The commands set the hooks before they open anything, since without them
 * no conversion would be offered.
 */
#include "import/picture_import_command.h"

#include <atomic>
#include <cctype>
#include <string>

#include "core/file_pickers.h"
#include "core/records.h"
#include "core/state.h"
#include "import/gdal_support.h"
#include "import/picture_import.h"
#include "maps/calibration_report.h"
#include "maps/georef_import.h"
#include "maps/map_open.h"
#include "maps/map_picture.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace vm {

namespace {

// The source of the picture just converted, until its BMP has opened and its georeference is
// applied (user-interface thread only).
std::string convertedSource;

// Converts under the progress box; the result, or Cancelled.
ConvertResult ConvertWithProgress(const std::string& source, const std::string& bmp) {
  ConvertResult result;
  // Stands until the conversion returns its own result, so a box that never ran the work counts as
  // cancelled.
  result.error = ConvertError::Cancelled;
  ui().RunWithProgress(PICTURE_IMPORT_CAPTION, [&](ProgressReport& report) {
    int shown = -1;
    result = ConvertPictureToBmp(source, Utf8ToWide(bmp).c_str(), [&](double done) {
      // The fraction is cut to whole percent, 0.426 to 42, and the box is updated only when that
      // number changes. Starting from -1 lets 0 percent show too.
      const int percent = static_cast<int>(done * 100);
      if (percent != shown) {
        report.Show(CONVERTING_TEXT, percent);
        shown = percent;
      }
      return !report.Cancelled();
    });
  });
  return result;
}

// Pairs of label and pattern, each ended by a zero; the literal's own closing zero ends the list.
constexpr const WChar* BMP_FILTER = u"Bitmap file\0*.bmp\0";

bool EndsWithBmp(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  // The cast matters: std::tolower is undefined for negative values, which bytes of UTF-8 text can
  // be where char is signed.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".bmp";
}

void ShowProblem(const std::u16string& text) {
  ui().MessageBox(text.c_str(), PICTURE_IMPORT_CAPTION, MB_OK | MB_ICONERROR);
}

// `path` must have room for PATH_UNITS units, because the BMP's path is written back into it. It
// changes only when the result is Imported; after NotMine or Declined it still holds what the
// caller passed.
PictureOffer OfferConversion(WChar* path) {
  const std::string source = HostPath(path);
  if (source.empty() || !PictureNeedsConversion(source)) return PictureOffer::NotMine;
  const int choice =
      ui().AskChoice(CONVERT_QUESTION, PICTURE_IMPORT_CAPTION, {u"Convert", u"Convert to..."});
  if (choice == IDCANCEL) return PictureOffer::Declined;
  std::string bmp = ConvertedPicturePath(source, "");
  // IDNO is the second button, "Convert to..."; the first keeps the path beside the source.
  if (choice == IDNO) {
    // Where the user chooses: a folder of maps, or away from a source on a disk that cannot
    // be written. The name gets its ".bmp" when it has none.
    PickFileToSave(BMP_FILTER);
    if (g.saveFilePath[0] == 0) return PictureOffer::Declined;
    bmp = HostPath(g.saveFilePath);
    if (bmp.empty()) return PictureOffer::Declined;
    if (!EndsWithBmp(bmp)) bmp += ".bmp";
  }
  const std::u16string bmpPath = Utf8ToWide(bmp);
  if (bmpPath.size() >= PATH_UNITS) {
    ShowProblem(Utf8ToWide("The path " + bmp + " is too long for a map (99 characters at most)"));
    return PictureOffer::Declined;
  }
  const ConvertResult result = ConvertWithProgress(source, bmp);
  if (!result.ok()) {
    // A cancel was the user's own choice and gets no message.
    if (result.error != ConvertError::Cancelled) ShowProblem(ConvertErrorText(result, source));
    return PictureOffer::Declined;
  }
  WideCopy(path, PATH_UNITS, bmpPath);
  convertedSource = source;
  return PictureOffer::Imported;
}

void ApplyGeoreference() {
  // Taken and cleared before anything can return, so this source cannot be applied to a picture
  // opened later. The clear is needed because a moved-from string has no specified content.
  const std::string source = std::move(convertedSource);
  convertedSource.clear();
  const PictureGeoreference georeference = ReadPictureGeoreference(source);
  if (!georeference.found) return;  // calibrated by tapping
  if (!georeference.ok()) {
    ShowProblem(PictureGeoreferenceProblemText(georeference));
    return;
  }
  // The figures are shown only when the calibration was accepted.
  if (CalibrateOpenPicture(georeference.calibration))
    ShowCalibrationFigures(CurrentCalibrationQuality());
}

void SetHooks() { SetPictureImportHooks({&OfferConversion, &ApplyGeoreference}); }

}  // namespace

void ImportPictureCommand() {
  SetHooks();
  OpenNewPicture(u"Picture\0*.*\0");
}

bool OpenStartPicture(const std::u16string& path) {
  const std::string host = HostPath(path.c_str());
  {
    // The inner block ends the silencing of GDAL's errors before the picture is opened; only this
    // probe should be quiet.
    GdalQuietErrors quiet;
    if (host.empty() || !OpenRaster(host)) return false;
  }
  if (path.size() > PATH_UNITS - 1) return true;
  SetHooks();
  OpenPicture(path.c_str());
  return true;
}

// Passes no filter of its own, unlike ImportPictureCommand, but sets the same hooks, so a foreign
// picture chosen here is offered for conversion too.
void NewMapCommand() {
  SetHooks();
  OpenNewPicture();
}

}  // namespace vm
