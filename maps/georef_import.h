// Georeferenced pictures made calibrated maps: a world file beside the open picture, or a CSV
// of reference points, turned into the three reference points of its map definition.
//
// "Import georeference..." looks beside the open picture for <name>.bmpw, <name>.bpw,
// <name>.wld and <name>.csv (in that order, each also in capitals) and otherwise asks for a
// file with the open picker. A CSV (.csv or .txt) holds rows of pixel x, pixel y, latitude,
// longitude; any other file is read as a world file. A world file whose picture corners lie
// within longitude -180..180 and latitude -90..90 is in degrees; for any other the user names
// its system in the "Coordinate system" dialog (a UTM zone and hemisphere, or an EPSG code),
// remembered for the rest of the session. The three points go into the current definition,
// which is written (beside the picture as <name>.map when it has no file yet), the map becomes
// calibrated, and the track, way, waypoints and target are placed on it. Any problem is told
// in a box and changes nothing.
#pragma once

#include "platform/ui.h"
#include "platform/wide.h"

namespace vm {

inline constexpr const WChar* GEOREF_IMPORT_CAPTION = u"Import georeference";

// When the three reference points place a pixel of the source (a corner or the centre of a
// world file's picture, a point of a CSV) further than this from where the source has it, the
// user is asked before anything is written ("%.1f": the largest distance in pixels).
inline constexpr double GEOREF_WARN_PIXELS = 3.0;
inline constexpr const char* GEOREF_WARNING_FORMAT =
    "The reference points place the source's points up to %.1f pixels from where it has "
    "them.\nCalibrate the map anyway?";

// The "Coordinate system" dialog procedure: the system chosen is kept for the session and
// given to the import when the dialog ends with IDOK.
bool GeoreferenceDialogProc(DialogHandle dialog, DialogEvent event, int commandId);

// Forgets the system chosen in this session (tests start afresh).
void ForgetGeoreferenceSystem();

// The three reference points of `calibration` made the open picture's calibration, as
// "Import georeference..." makes them: asked first when its largestError passes
// GEOREF_WARN_PIXELS, the definition written (beside the picture as <name>.map when it has
// no file yet, the save picker asked when that name is taken), then the track, way, waypoints
// and target placed on the map. User-interface thread; false, with any box told, when the map
// was not calibrated.
struct GeorefCalibration;
bool CalibrateOpenPicture(const GeorefCalibration& calibration);

// "Import georeference...": on the user-interface thread, with a picture open.
void ImportGeoreferenceCommand();

}  // namespace vm
