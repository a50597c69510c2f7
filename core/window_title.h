// The main window's title says where the user is: the map shown and its zoom,
// "Vellomap - valley.map (200 %)", or "Vellomap - no map" while none is shown.
#pragma once

#include <string>

namespace vm {

// The title for the map shown now: the file name of its definition, or of its picture when it
// has none (a picture opened as "New Map (BMP)"), and the zoom in percent of window pixels
// per picture pixel. Read under the map's owner (the names belong to it) or while no other
// thread can change the map.
std::u16string WindowTitleText();

// Gives the window WindowTitleText(). Called at the end of every map change and zoom change,
// under their hold of the view.
void UpdateWindowTitle();

}  // namespace vm
