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

// The icon resource `id` (ICON_PROGRAM, 103); nullptr for an unknown id.
const IconImage* FindIcon(int id);

// The program's dialog templates, menu bar and icons, as the backends are handed them.
UiResources ProgramResources();

}  // namespace vm
