// The program's resources: the menu bar and its menu, the dialog templates, the string table
// of the menu bar buttons and the program icon. Backends build their menus and dialogs from
// these; the shell and the dialog procedures address them through resources/ids.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui.h"
#include "resources/ids.h"

namespace vm {

// The dialog template `id`; nullptr for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);

// The buttons of menu bar `menuBarId` (145) with their drop-down menus; empty for an unknown
// id. A separator is the item {0, nullptr, {}}; a sub-menu is an item with id 0, its text and
// its children.
const std::vector<MenuButtonTemplate>& MenuBarTemplate(int menuBarId);

// A text of the string table (the menu bar buttons' texts); nullptr for an unknown id.
const char16_t* FindString(int id);

// A picture resource: `width` x `height` pixels, row 0 at the top. Each pixel is one
// character of `rows`, looked up in `palette`; a character missing from the palette (the
// blank) is transparent.
struct IconImage {
  int id;
  int width;
  int height;
  const char* const* rows;
  struct Entry {
    char key;
    Colour colour;  // 0x00BBGGRR
  };
  const Entry* palette;
  int paletteCount;

  // The colour of pixel (x, y); false for a transparent pixel or a position outside.
  bool Pixel(int x, int y, Colour& colour) const;
};

// The icon resource `id` (ICON_PROGRAM, 103); nullptr for an unknown id.
const IconImage* FindIcon(int id);

// An Icon control names its icon resource by number in its text (u"103"); 0 for anything
// else.
int IconResourceOf(const ControlTemplate& control);

}  // namespace vm
