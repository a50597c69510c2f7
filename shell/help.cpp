/*
 * Joins a fixed help text with the store folder, looked up at each call, and hands the result to
 * the platform layer as one message box. The text itself is never changed; each call works on its
 * own copy.
 */
#include "shell/help.h"

#include <string>

#include "platform/files.h"
#include "platform/ui.h"

namespace vm {

// The compiler joins these literals into one string, so every line needs its own \n. The keys are
// written out by hand: a change to KEYS in shell/keys.cpp must be repeated here. The extern
// declaration in help.h gives this const pointer external linkage.
const WChar* const HELP_TEXT =
    u"Keys\n"
    u"Mouse wheel or two-finger pinch: zoom 25%, 50%, 100%, 200%, 400% at the pointer\n"
    u"Ctrl+Plus, Ctrl+Minus: zoom in, out at the window centre\n"
    u"Arrow keys: move the map by 50 picture pixels\n"
    u"Home: reference point 1 to the window centre\n"
    u"Space or C: Center my position on or off\n"
    u"Ctrl+T: track Start or Stop\n"
    u"Ctrl+O: Load MAP\n"
    u"Ctrl+Q: Exit\n"
    u"F11 or a double-click on the menu bar: full screen on or off\n"
    u"F1: this help\n"
    u"\n"
    u"Stylus\n"
    u"Drag: moves the map\n"
    u"Tap: places what Set Target, Waypoints Create or a calibration point waits for\n"
    u"Tap while Draw way is started: adds a vertex (a press of a second or more drags)\n"
    u"Tap during Play: stops the playback\n"
    u"\n"
    u"Files\n"
    u"Settings, Maps.dat, waypoints.dat, maps, tracks and ways are kept in the file store:\n"
    u"$VELLOMAP_STORE, else $XDG_DATA_HOME/vellomap, else ~/.local/share/vellomap.\n"
    u"A path written \\maps\\alps.map lies inside it.\n"
    u"\n"
    u"How to begin\n"
    u"Prog > New Map (BMP) opens a scanned or drawn map; Map > Calibrate Map ties three of\n"
    u"its points to their positions. Prog > Load MAP opens a map already calibrated.\n"
    u"GPS > Setup chooses the receiver's port and protocol; GPS > Connect starts it.\n"
    u"./run.sh --demo shows a ready store with a simulated receiver.\n";

void ShowHelp() {
  std::u16string text = HELP_TEXT;
  // HELP_TEXT already ends with a line feed, so this leading one leaves an empty line before the
  // folder.
  text += u"\nThis file store: ";
  text += Utf8ToWide(StoreRoot());
  ui().MessageBox(text.c_str(), HELP_CAPTION, MB_OK | MB_ICONINFORMATION);
}

}  // namespace vm
