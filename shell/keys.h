// The keys of the main window beyond the arrow keys: each is a menu command, a zoom step or
// a move of the view, listed once in one table that the help and the menus show.
#pragma once

#include <cstdint>

namespace vm {

// WM_KEYDOWN: virtual key `key` with the modifiers of `modifiers` (KEY_CONTROL). A key of the
// table runs its action (menu commands through HandleCommand, so they follow the playback's
// dead menu); the arrow keys and every other key go to the map's own key handling. Returns
// what the window procedure returns for the message (0).
intptr_t HandleShellKey(uintptr_t key, intptr_t modifiers);

// Puts the keys beside the menu items they stand for ("Ctrl+O" beside "Load MAP"), where the
// platform shows shortcuts. Called once the menu bar exists.
void ShowKeysInMenus();

// "Home": the view moved so that the map's reference point 1 is at the centre of the map area
// (as far as the picture's edges allow). Nothing without a map, while a pick mode waits for
// its tap, or while another owner holds the view.
void CentreOnReferencePoint1();

}  // namespace vm
