// The window's side of the picture import: Tools > "Import picture..." and "New Map (BMP)"
// accept a picture of any format GDAL reads. Such a picture is offered for conversion ("This
// picture must be converted to a 256-colour BMP first. Convert?"); the BMP is made beside it
// under a progress box with "Cancel", opened as "New Map (BMP)" opens a picture, and, when
// GDAL finds a georeference with the source, calibrated as "Import georeference..."
// calibrates (its definition beside the BMP), and the calibration's figures shown. Without a
// georeference the new picture waits for calibration by tapping. User-interface thread.
#pragma once

#include <string>

#include "platform/wide.h"

namespace vm {

inline constexpr const WChar* PICTURE_IMPORT_CAPTION = u"Import picture";
inline constexpr const WChar* CONVERT_QUESTION =
    u"This picture must be converted to a 256-colour BMP first. Convert?";
// The progress box's line while the picture is converted.
inline constexpr const WChar* CONVERTING_TEXT = u"Converting the picture...";

// Tools > "Import picture...": the open picker for any picture.
void ImportPictureCommand();
// "New Map (BMP)", a picture of another format offered for conversion.
void NewMapCommand();
// A picture named on the command line (a store or host path): opened as "New Map (BMP)"
// opens the picture it is given, a picture of another format offered for conversion. False,
// with nothing done, when the file is no picture (a map definition, say).
bool OpenStartPicture(const std::u16string& path);

}  // namespace vm
